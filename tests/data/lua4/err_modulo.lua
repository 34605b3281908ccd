-- error: lua4/err_modulo.lua:4: '<name>' expected near '2'
-- `%` is not an operator in Lua 4.0.
x = 1
y = x % 2
