-- error: lua4/err_lua51.lua:5: unexpected symbol near '#'
-- Lua 5.1's length operator is not Lua 4.0.
local t = {1, 2}

local n = #t
