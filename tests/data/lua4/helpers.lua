-- result: a1,nil,3,x2,1
-- Chunks loaded by dostring, and code run while the globals are swapped,
-- still have what `..` and `for ... in` need.
local r = dostring("return 'a' .. 1")
local bad = dostring("x = 1 % 2")
count = 0
dostring("for k, v in {1, 2, 3} do count = count + 1 end")
local setGlobals = globals
local old = setGlobals({})
local joined = "x" .. 2
local seen = 0
for k, v in {5} do seen = seen + 1 end
setGlobals(old)
return r, bad, count, joined, seen
