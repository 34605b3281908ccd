-- result: a[[b]]c,8,ABC,\ntwo\nlines,7
-- Long strings nest and keep a line end right after [[; escapes are Lua 4.0's.
local nested = [[a[[b]]c]]
local first = [[
two
lines]]
local esc = "\65\066\067"
local cut = strsub("abcdefgh", 3)
return nested, strlen("ab\0cdefg"), esc, gsub(first, "\n", "\\n"), strlen(cut) + 1
