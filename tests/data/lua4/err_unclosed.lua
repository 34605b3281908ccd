-- error: lua4/err_unclosed.lua:8: 'end' expected (to close 'function' at line 3) near '<eof>'
-- The message names the line that opened the function.
function f(x)
  if x then
    return 1
  end

