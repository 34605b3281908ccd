-- error: lua4/err_outer.lua:5: cannot access a variable in outer scope near 'limit'
-- A function cannot read a local of the function around it without %.
local limit = 10
function check(v)
  return v < limit
end
