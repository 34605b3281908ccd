-- result: 3,2,b,4,c,nil,5,1
-- Constructors with list and record parts; getn and tinsert keep n.
local t = {1, 2, 3; n = 2, name = "b"}
local list = {"a", "c"}
tinsert(list, 2, "b")
tinsert(list, "d")
local last = tremove(list)
local u = {x = 1; 5}
return getn({1, 2, 3}), getn(t), t.name, list.n + 1, list[3], list[4], u[1], u.x
