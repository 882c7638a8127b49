select distinct b.CtrlNo, b.F200 as Title, [Call No], "x", 'month(x)' -- datepart(dw, x)
  from B_Brief b /* set rowcount 5; isnull(a, b) */
where b.F01x like N_x and b.CtrlNo <> 0 and t.monthly >= 1.5e3 and (select max(a) from t) > .5
order by 2 desc
