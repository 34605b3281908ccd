-- result: 0.1,0.33333333,1e+08,x1.5y,3.1415927,n=10
-- Numbers join as text with eight significant digits.
local a = 0.1 .. ""
local third = 1 / 3 .. ""
local big = 100000000 .. ""
local mid = "x" .. 1.5 .. "y"
local pi = PI .. ""
local t = {}
for i = 1, 10 do tinsert(t, i) end
return a, third, big, mid, pi, "n=" .. getn(t)
