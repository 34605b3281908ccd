-- result: 60,3,abc,2,16
-- for k, v in t walks the table itself.
local t = {10, 20, 30}
local sum = 0
for i, v in t do sum = sum + v end

local pairsSeen = 0
for k, v in {a = 1, b = 2, c = 3} do pairsSeen = pairsSeen + 1 end

local letters = {"a", "b", "c"}
local joined = ""
for i = 1, getn(letters) do joined = joined .. letters[i] end

-- A table whose writes go through a settable method keeps its contents
-- out of sight; the loop still sees them.
local doubling = newtag()
settagmethod(doubling, "settable", function(t, k, v) rawset(t, k, v * 2) end)
local d = {}
settag(d, doubling)
d.x = 3
d.y = 5
local count, total = 0, 0
for k, v in d do
  count = count + 1
  total = total + v
end
return sum, pairsSeen, joined, count, total
