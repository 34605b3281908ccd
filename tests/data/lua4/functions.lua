-- result: 7,3,6,42,3,120
-- Methods, dotted names, varargs, calls that go on on the next line.
Account = {balance = 0}
function Account:deposit(v) self.balance = self.balance + v return self.balance end
Account:deposit(3)

Util = {}
function Util.add(a, b) return a + b end

function count(...) return arg.n end

function double(x) return x * 2 end
local r = double
(21)

function fact(n)
  if n <= 1 then return 1 end
  return n * fact(n - 1)
end
return Account:deposit(4), Util.add(1, 2), count(1, 2, 3, 4, 5, 6), r, count(nil, nil, nil), fact(5)
