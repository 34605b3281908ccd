-- result: 25,321,4,1,10
-- Numeric for, while with break, and repeat whose condition does not see
-- the loop's locals.
local odd = 0
for i = 1, 9, 2 do odd = odd + i end
local down = ""
for i = 3, 1, -1 do down = down .. i end
local n = 0
while 1 do
  n = n + 1
  if n == 4 then break end
end
local done = "outer"
local rounds = 0
repeat
  local done = nil
  rounds = rounds + 1
until done
local total = 0
local i = 0
repeat i = i + 1 total = total + i until i >= 4
return odd, down, n, rounds, total
