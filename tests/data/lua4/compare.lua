-- result: 1,nil,1,nil,nil,2,yes,1
-- Comparisons and not give 1 or nil; and and or share one level.
local lt = 1 < 2
local gt = 1 > 2
local eq = "a" == "a"
local notOne = not 1
local mixed = 1 or 2 and nil
local chosen = nil and 1 or 2
local word = "no"
if (1 > 2 and 1) == nil then word = "yes" end
local counted = 0
if not (1 > 2) then counted = counted + 1 end
return lt, gt, eq, notOne, mixed, chosen, word, counted
