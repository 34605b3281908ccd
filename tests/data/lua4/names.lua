-- result: 1,0,3,yes,true,8
-- true, false and in are ordinary names in Lua 4.0.
true = 1
false = 0
local in = 3
local t = {true = "yes"}
local keys = ""
for k, v in t do keys = keys .. k end
function t:false(x) return x * 2 end
return true, false, in, t.true, keys, t:false(4)
