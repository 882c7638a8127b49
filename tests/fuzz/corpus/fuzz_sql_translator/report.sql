set rowcount 10
select Name = convert(char(10), b.title), datepart(dw, l.loan_date) as d, isnull(len(x), 0),
  substring(N'书名', 1, 2), month(getdate()), year(a), day(a)
from book b, loan l /* comment; */ where b.id = l.book_id -- end
group by b.title order by 2 desc
set rowcount 0
select [a b], "c", 1.5e3 from t; select count(*) into #t from x
