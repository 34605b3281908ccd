-- result: 1,10,3,20,105
-- Upvalues are the values at the time the closure is made.
local count = 1
local first = function() return %count end
count = 10

function counter(start)
  local n = {value = start}
  return function()
    %n.value = %n.value + 1
    return %n.value
  end
end
local c = counter(1)
c()

scale = 20
local scaled = function(x) return x * %scale end
scale = 30

local base = 100
function adder(step)
  return function(x) return x + %step end
end
local add5 = adder(5)
base = 0

return first(), count, c(), scaled(1), add5(100)
