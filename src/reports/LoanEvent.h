#pragma once
// Which loan records a loan report counts: by their loan time, by their return time, or the
// ones still out.

enum class LoanEvent { Loan, Return, NotReturned };
