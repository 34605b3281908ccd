// The pattern functions strfind and gsub, with a matcher of our own. The
// patterns are those of the language: single characters and classes (%a %c
// %d %l %p %s %u %w %x %z and their capitals, `.`, sets `[...]`), the
// repeats `*` `+` `-` `?`, anchors, captures with back-references (%1 to %9)
// and balanced matches (%bxy). An empty capture "()" captures the empty
// text, and "%f" is the letter f. A costly pattern on a long text can take
// many times the text's length in steps: the matcher counts its steps and
// charges them to the budget of the call running as it goes, so that one
// match that would run for seconds is stopped inside it. Nothing here owns
// anything that must be cleaned up: the budget's stop unwinds through it.
#include <cctype>
#include <cstring>

#include "script/lua4/luaint.h"

namespace lua4 {

namespace {

constexpr int kMaxCaptures = 32;
constexpr ptrdiff_t kCapUnfinished = -1;
constexpr char kEscape = '%';
constexpr const char* kSpecials = "^$*+?.([%-";
// The steps counted before they are charged: the charge is far from the
// matcher's inner loops, and a match is stopped within this many steps of
// its budget.
constexpr int64_t kStepsPerCharge = 4096;

struct Capture {
  const char* init;
  ptrdiff_t len;
};

struct MatchState {
  const char* srcInit;  // the text's start
  const char* srcEnd;   // its end
  ::lua_State* L;
  int level;  // captures open or closed
  int64_t steps;  // steps not yet charged
  Capture capture[kMaxCaptures];
};

// Raises a pattern error as the language's string functions do: the text
// alone, without a position.
[[noreturn]] void patternError(::lua_State* L, const char* text) {
  ::lua_pushstring(L, text);
  ::lua_error(L);
  __builtin_unreachable();
}

// One step of the matcher; every so many of them are charged.
inline void step(MatchState* ms) {
  if (++ms->steps >= kStepsPerCharge) [[unlikely]] {
    const int64_t steps = ms->steps;
    ms->steps = 0;
    chargeWork(ms->L, steps);
  }
}

int checkCapture(MatchState* ms, int l) {
  l -= '1';
  if (l < 0 || l >= ms->level || ms->capture[l].len == kCapUnfinished) patternError(ms->L, "invalid capture index");
  return l;
}

int captureToClose(MatchState* ms) {
  int level = ms->level;
  for (level--; level >= 0; level--)
    if (ms->capture[level].len == kCapUnfinished) return level;
  patternError(ms->L, "invalid pattern capture");
}

const char* classEnd(MatchState* ms, const char* p) {
  switch (*p++) {
    case kEscape:
      if (*p == '\0') patternError(ms->L, "malformed pattern (ends with '%')");
      return p + 1;
    case '[':
      if (*p == '^') p++;
      do {  // look for a ']'
        if (*p == '\0') patternError(ms->L, "malformed pattern (missing ']')");
        if (*(p++) == kEscape && *p != '\0') p++;  // skip escapes (e.g. '%]')
      } while (*p != ']');
      return p + 1;
    default: return p;
  }
}

bool matchClass(int c, int cl) {
  bool res;
  switch (std::tolower(cl)) {
    case 'a': res = std::isalpha(c); break;
    case 'c': res = std::iscntrl(c); break;
    case 'd': res = std::isdigit(c); break;
    case 'l': res = std::islower(c); break;
    case 'p': res = std::ispunct(c); break;
    case 's': res = std::isspace(c); break;
    case 'u': res = std::isupper(c); break;
    case 'w': res = std::isalnum(c); break;
    case 'x': res = std::isxdigit(c); break;
    case 'z': res = (c == 0); break;
    default: return cl == c;
  }
  return std::islower(cl) ? res : !res;
}

// `p` at the '[' of a set, `ec` at its ']'.
bool matchBracketClass(int c, const char* p, const char* ec) {
  bool sig = true;
  if (*(p + 1) == '^') {
    sig = false;
    p++;  // skip the '^'
  }
  while (++p < ec) {
    if (*p == kEscape) {
      p++;
      if (matchClass(c, static_cast<unsigned char>(*p))) return sig;
    } else if (*(p + 1) == '-' && p + 2 < ec) {
      p += 2;
      if (static_cast<unsigned char>(*(p - 2)) <= c && c <= static_cast<unsigned char>(*p)) return sig;
    } else if (static_cast<unsigned char>(*p) == c) {
      return sig;
    }
  }
  return !sig;
}

bool singleMatch(int c, const char* p, const char* ep) {
  switch (*p) {
    case '.': return true;
    case kEscape: return matchClass(c, static_cast<unsigned char>(*(p + 1)));
    case '[': return matchBracketClass(c, p, ep - 1);
    default: return static_cast<unsigned char>(*p) == c;
  }
}

const char* match(MatchState* ms, const char* s, const char* p);

const char* matchBalance(MatchState* ms, const char* s, const char* p) {
  if (*p == 0 || *(p + 1) == 0) patternError(ms->L, "unbalanced pattern");
  if (*s != *p) return nullptr;
  const int b = *p;
  const int e = *(p + 1);
  int cont = 1;
  while (++s < ms->srcEnd) {
    step(ms);
    if (*s == e) {
      if (--cont == 0) return s + 1;
    } else if (*s == b) {
      cont++;
    }
  }
  return nullptr;  // the string ends out of balance
}

const char* maxExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
  ptrdiff_t i = 0;  // counts the maximum expansion of the item
  while (s + i < ms->srcEnd && singleMatch(static_cast<unsigned char>(*(s + i)), p, ep)) {
    step(ms);
    i++;
  }
  // Tries with the maximum repetitions, then fewer.
  while (i >= 0) {
    const char* res = match(ms, s + i, ep + 1);
    if (res) return res;
    i--;
  }
  return nullptr;
}

const char* minExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
  for (;;) {
    const char* res = match(ms, s, ep + 1);
    if (res != nullptr) return res;
    if (s < ms->srcEnd && singleMatch(static_cast<unsigned char>(*s), p, ep))
      s++;  // tries with one more repetition
    else
      return nullptr;
  }
}

const char* startCapture(MatchState* ms, const char* s, const char* p) {
  if (ms->level >= kMaxCaptures) patternError(ms->L, "too many captures");
  ms->capture[ms->level].init = s;
  ms->capture[ms->level].len = kCapUnfinished;
  ms->level++;
  const char* res = match(ms, s, p);
  if (res == nullptr) ms->level--;  // undoes the capture
  return res;
}

const char* endCapture(MatchState* ms, const char* s, const char* p) {
  const int l = captureToClose(ms);
  ms->capture[l].len = s - ms->capture[l].init;  // closes the capture
  const char* res = match(ms, s, p);
  if (res == nullptr) ms->capture[l].len = kCapUnfinished;  // undoes the capture
  return res;
}

const char* matchCapture(MatchState* ms, const char* s, int l) {
  l = checkCapture(ms, l);
  const size_t len = static_cast<size_t>(ms->capture[l].len);
  ms->steps += static_cast<int64_t>(len / LUA_BYTES_PER_UNIT);
  if (static_cast<size_t>(ms->srcEnd - s) >= len && std::memcmp(ms->capture[l].init, s, len) == 0) return s + len;
  return nullptr;
}

const char* match(MatchState* ms, const char* s, const char* p) {
init:  // the cases that end in a match of the rest jump here
  step(ms);
  switch (*p) {
    case '(':  // a capture; "()" captures the empty text
      return startCapture(ms, s, p + 1);
    case ')': return endCapture(ms, s, p + 1);
    case kEscape:
      switch (*(p + 1)) {
        case 'b':
          s = matchBalance(ms, s, p + 2);
          if (s == nullptr) return nullptr;
          p += 4;
          goto init;  // else return match(ms, s, p + 4)
        default:
          if (std::isdigit(static_cast<unsigned char>(*(p + 1)))) {  // a back-reference
            s = matchCapture(ms, s, static_cast<unsigned char>(*(p + 1)));
            if (s == nullptr) return nullptr;
            p += 2;
            goto init;
          }
          goto dflt;  // a class, or the escaped character (%f is f)
      }
    case '\0': return s;  // the pattern's end
    case '$':
      if (*(p + 1) == '\0') return (s == ms->srcEnd) ? s : nullptr;  // the text's end
      goto dflt;
    default:
    dflt: {
      const char* ep = classEnd(ms, p);  // the item's end
      const bool m = s < ms->srcEnd && singleMatch(static_cast<unsigned char>(*s), p, ep);
      switch (*ep) {
        case '?': {
          const char* res;
          if (m && ((res = match(ms, s + 1, ep + 1)) != nullptr)) return res;
          p = ep + 1;
          goto init;
        }
        case '*': return maxExpand(ms, s, p, ep);
        case '+': return m ? maxExpand(ms, s + 1, p, ep) : nullptr;
        case '-': return minExpand(ms, s, p, ep);
        default:
          if (!m) return nullptr;
          s++;
          p = ep;
          goto init;
      }
    }
  }
}

void pushOneCapture(MatchState* ms, int i, const char* s, const char* e) {
  if (i >= ms->level) {
    if (i == 0)  // no captures: the whole match
      ::lua_pushlstring(ms->L, s, static_cast<size_t>(e - s));
    else
      patternError(ms->L, "invalid capture index");
    return;
  }
  const ptrdiff_t l = ms->capture[i].len;
  if (l == kCapUnfinished) patternError(ms->L, "unfinished capture");
  ::lua_pushlstring(ms->L, ms->capture[i].init, static_cast<size_t>(l));
}

int pushCaptures(MatchState* ms, const char* s, const char* e) {
  const int nlevels = (ms->level == 0 && s) ? 1 : ms->level;
  room(ms->L, nlevels);
  for (int i = 0; i < nlevels; i++) pushOneCapture(ms, i, s, e);
  return nlevels;
}

// Charges the steps not yet charged.
void chargeSteps(MatchState* ms) {
  const int64_t steps = ms->steps;
  ms->steps = 0;
  chargeWork(ms->L, steps);
}

// A plain search: the first place of the text that holds the pattern's
// bytes, or null. Each place tried is a step.
const char* findPlain(MatchState* ms, const char* s, size_t l1, const char* p, size_t l2) {
  if (l2 == 0) return s;
  if (l2 > l1) return nullptr;
  const char* last = s + (l1 - l2);
  for (const char* at = s; at <= last; ++at) {
    step(ms);
    if (*at == *p && std::memcmp(at + 1, p + 1, l2 - 1) == 0) return at;
  }
  return nullptr;
}

// A position counted from the end when negative; below 0, 0.
ptrdiff_t relative(ptrdiff_t pos, size_t len) {
  if (pos < 0) pos += static_cast<ptrdiff_t>(len) + 1;
  return pos >= 0 ? pos : 0;
}

// Numbers given where text is expected become text the language's way.
void textArguments(::lua_State* L, int count) {
  for (int i = 1; i <= count && i <= lua_gettop(L); i++)
    if (::lua_type(L, i) == T51_NUMBER) toText(L, i, nullptr);
}

// The answer of a replacement function: a text as it is, a number (or a
// true) as the language writes it, anything else the empty text.
void replacementText(::lua_State* L) {
  const int t = ::lua_type(L, -1);
  if (t == T51_NUMBER || (t == T51_BOOLEAN && lua_toboolean(L, -1))) {
    toText(L, -1, nullptr);
  } else if (t != T51_STRING) {
    lua_settop(L, -2);
    ::lua_pushstring(L, "");
  }
}

// Adds the replacement of one match to the result: a text with %0 (the
// match) and %1 to %9 (its captures), or the answer of a function called
// with the captures.
void addValue(MatchState* ms, luaL_Buffer* b, const char* s, const char* e) {
  ::lua_State* L = ms->L;
  if (::lua_type(L, 3) == T51_FUNCTION) {
    chargeWork(L, LUA_NATIVE_WEIGHT);
    ::lua_pushvalue(L, 3);
    const int n = pushCaptures(ms, s, e);
    ::lua_call(L, n, 1);
    replacementText(L);
    luaL_addvalue(b);
    return;
  }
  size_t l;
  const char* news = lua_tolstring(L, 3, &l);
  for (size_t i = 0; i < l; i++) {
    if (news[i] != kEscape) {
      luaL_addchar(b, news[i]);
      continue;
    }
    i++;  // skips the escape
    if (!std::isdigit(static_cast<unsigned char>(news[i]))) {
      luaL_addchar(b, news[i]);
    } else if (news[i] == '0') {
      luaL_addlstring(b, s, static_cast<size_t>(e - s));
      ms->steps += static_cast<int64_t>(static_cast<uint64_t>(e - s) / kBytesBuiltPerUnit);
    } else {
      pushOneCapture(ms, news[i] - '1', s, e);
      ms->steps += static_cast<int64_t>(lua_objlen(L, -1) / kBytesBuiltPerUnit);
      luaL_addvalue(b);
    }
  }
}

}  // namespace

// strfind(s, pattern [, init [, plain]]): the start and end of the first
// match at or after init, and its captures; nil when none.
int patternFind(::lua_State* L) {
  lua_State* L4 = F(L);
  luaL_check_string(L4, 1);
  luaL_check_string(L4, 2);
  luaL_opt_int(L4, 3, 1);
  textArguments(L, 2);
  size_t l1, l2;
  const char* s = lua_tolstring(L, 1, &l1);
  const char* p = lua_tolstring(L, 2, &l2);
  ptrdiff_t init = relative(luaL_optinteger(L, 3, 1), l1) - 1;
  if (init < 0)
    init = 0;
  else if (static_cast<size_t>(init) > l1)
    init = static_cast<ptrdiff_t>(l1);
  MatchState ms;
  ms.L = L;
  ms.srcInit = s;
  ms.srcEnd = s + l1;
  ms.level = 0;
  ms.steps = 0;
  if (lua_toboolean(L, 4) || std::strpbrk(p, kSpecials) == nullptr) {
    const char* s2 = findPlain(&ms, s + init, l1 - static_cast<size_t>(init), p, l2);
    chargeSteps(&ms);
    if (s2) {
      ::lua_pushinteger(L, s2 - s + 1);
      ::lua_pushinteger(L, s2 - s + static_cast<ptrdiff_t>(l2));
      return 2;
    }
  } else {
    const bool anchor = *p == '^';
    if (anchor) p++;
    const char* s1 = s + init;
    do {
      ms.level = 0;
      const char* res = match(&ms, s1, p);
      if (res != nullptr) {
        chargeSteps(&ms);
        ::lua_pushinteger(L, s1 - s + 1);  // start
        ::lua_pushinteger(L, res - s);     // end
        return pushCaptures(&ms, nullptr, nullptr) + 2;
      }
    } while (s1++ < ms.srcEnd && !anchor);
    chargeSteps(&ms);
  }
  ::lua_pushnil(L);
  return 1;
}

// gsub(s, pattern, replacement [, n]): the text with the first n matches (all
// when no n) replaced, and the number of them; the replacement is a text or
// a function.
int patternGsub(::lua_State* L) {
  lua_State* L4 = F(L);
  luaL_check_string(L4, 1);
  luaL_check_string(L4, 2);
  if (!lua_isstring(L4, 3) && !lua_isfunction(L4, 3)) luaL_argerror(L4, 3, "string or function expected");
  if (!lua_isnull(L4, 4)) luaL_check_int(L4, 4);
  textArguments(L, 3);
  size_t srcl;
  const char* src = lua_tolstring(L, 1, &srcl);
  const char* p = lua_tolstring(L, 2, nullptr);
  const int maxN = luaL_optint(L, 4, static_cast<int>(srcl) + 1);
  const bool anchor = *p == '^';
  if (anchor) p++;
  MatchState ms;
  ms.L = L;
  ms.srcInit = src;
  ms.srcEnd = src + srcl;
  ms.level = 0;
  ms.steps = static_cast<int64_t>(srcl / kBytesBuiltPerUnit);  // the text built
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  int n = 0;
  while (n < maxN) {
    ms.level = 0;
    const char* e = match(&ms, src, p);
    if (e) {
      n++;
      addValue(&ms, &b, src, e);
    }
    if (e && e > src)  // a match that is not empty is skipped
      src = e;
    else if (src < ms.srcEnd)
      luaL_addchar(&b, *src++);
    else
      break;
    if (anchor) break;
  }
  luaL_addlstring(&b, src, static_cast<size_t>(ms.srcEnd - src));
  chargeSteps(&ms);
  luaL_pushresult(&b);
  ::lua_pushinteger(L, n);
  return 2;
}

}  // namespace lua4
