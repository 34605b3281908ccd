// Lua 4.0 to Lua 5.1 source translator: a tokenizer of Lua 4.0's lexical
// rules and a recursive-descent parser of its grammar that writes Lua 5.1
// text while it parses. See lua4_translate.h for what the output means.
//
// The whole source is tokenized first (a lexical error becomes an error
// token, reported when the parser reaches it, as Lua's own lexer would), so
// the parser can look past a parenthesised expression to decide whether it
// stands in a test position. Output is written token by token, each on the
// line of its source token. Where Lua 5.1 needs text in front of something
// already written (a value conversion, a concatenation helper call, an
// upvalue wrapper) it is inserted at the offset where that expression
// began; inserted text never holds a newline, so lines stay right.
#include "script/lua4/lua4_translate.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace {

// ---------------------------------------------------------------------------
// Growable storage. A failed allocation marks the owner as failed; the
// translation then ends with LUA4_TRANSLATE_ERRMEM.

struct Buf {
  char* p;
  size_t n;
  size_t cap;
  bool failed;
};

bool buf_reserve(Buf* b, size_t extra) {
  if (b->failed) return false;
  if (b->n + extra + 1 <= b->cap) return true;
  size_t cap = b->cap ? b->cap : 256;
  while (cap < b->n + extra + 1) cap *= 2;
  char* p = static_cast<char*>(std::realloc(b->p, cap));
  if (!p) {
    b->failed = true;
    return false;
  }
  b->p = p;
  b->cap = cap;
  return true;
}

void buf_put(Buf* b, const char* s, size_t len) {
  if (!buf_reserve(b, len)) return;
  std::memcpy(b->p + b->n, s, len);
  b->n += len;
  b->p[b->n] = '\0';
}

void buf_puts(Buf* b, const char* s) { buf_put(b, s, std::strlen(s)); }

void buf_putc(Buf* b, char c) { buf_put(b, &c, 1); }

void buf_insert(Buf* b, size_t at, const char* s, size_t len) {
  if (!buf_reserve(b, len)) return;
  std::memmove(b->p + at + len, b->p + at, b->n - at);
  std::memcpy(b->p + at, s, len);
  b->n += len;
  b->p[b->n] = '\0';
}

void buf_free(Buf* b) {
  std::free(b->p);
  b->p = nullptr;
  b->n = b->cap = 0;
}

template <typename T>
struct Vec {
  static_assert(std::is_trivially_copyable_v<T>, "Vec holds plain records");
  T* p;
  size_t n;
  size_t cap;
  bool failed;
};

template <typename T>
T* vec_push(Vec<T>* v) {
  if (v->failed) return nullptr;
  if (v->n == v->cap) {
    size_t cap = v->cap ? v->cap * 2 : 64;
    T* p = static_cast<T*>(std::realloc(v->p, cap * sizeof(T)));
    if (!p) {
      v->failed = true;
      return nullptr;
    }
    v->p = p;
    v->cap = cap;
  }
  T* t = &v->p[v->n++];
  std::memset(static_cast<void*>(t), 0, sizeof(T));
  return t;
}

template <typename T>
void vec_free(Vec<T>* v) {
  std::free(v->p);
  v->p = nullptr;
  v->n = v->cap = 0;
}

// ---------------------------------------------------------------------------
// Tokens

enum : int {
  TK_EOS = 256,
  TK_ERROR,  // a lexical error; the message is kept by the lexer
  TK_NAME,
  TK_NUMBER,
  TK_STRING,
  // reserved words, in the order of kReserved
  TK_AND,
  TK_BREAK,
  TK_DO,
  TK_ELSE,
  TK_ELSEIF,
  TK_END,
  TK_FOR,
  TK_FUNCTION,
  TK_IF,
  TK_LOCAL,
  TK_NIL,
  TK_NOT,
  TK_OR,
  TK_REPEAT,
  TK_RETURN,
  TK_THEN,
  TK_UNTIL,
  TK_WHILE,
  // multi-character symbols
  TK_CONCAT,
  TK_DOTS,
  TK_EQ,
  TK_GE,
  TK_LE,
  TK_NE,
};

// Lua 4.0's reserved words. `in` is not one of them: it is a name that the
// for statement checks for.
const char* const kReserved[] = {"and",   "break", "do",  "else", "elseif", "end",    "for",
                                 "function", "if", "local", "nil", "not",   "or",     "repeat",
                                 "return", "then", "until", "while"};

struct Tok {
  int kind;         // TK_* or the character of a one-character token
  int line;         // line of its first character
  int endLine;      // line of its last character (long strings span lines)
  uint32_t start;   // raw text in the source
  uint32_t end;
  double num;       // TK_NUMBER: the value, rounded to a 32-bit float
  uint32_t sOff;    // TK_STRING: the decoded bytes in the string pool
  uint32_t sLen;
  int32_t match;    // '(': index of the matching ')', -1 when unbalanced
};

struct Lexer {
  const char* s;
  size_t n;
  size_t i;
  int line;
  Vec<Tok>* toks;
  Buf* pool;
  // The lexical error, if any: message, line and the text read so far.
  char msg[64];
  int errLine;
  size_t errStart;
  size_t errEnd;
  int errChar;  // a control character shown as char(n), or -1
};

int lx_cur(const Lexer* lx) { return lx->i < lx->n ? static_cast<unsigned char>(lx->s[lx->i]) : -1; }

int lx_peek(const Lexer* lx, size_t ahead) {
  return lx->i + ahead < lx->n ? static_cast<unsigned char>(lx->s[lx->i + ahead]) : -1;
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_namestart(int c) { return is_alpha(c) || c == '_'; }
bool is_namechar(int c) { return is_namestart(c) || is_digit(c); }
bool is_space(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Records a lexical error; the token list ends with an error token.
void lx_error(Lexer* lx, const char* msg, size_t start) {
  std::snprintf(lx->msg, sizeof lx->msg, "%s", msg);
  lx->errLine = lx->line;
  lx->errStart = start;
  lx->errEnd = lx->i < lx->n ? lx->i : lx->n;
  lx->errChar = -1;
}

// Rounds a double to the nearest 32-bit float, as Lua 4.0's float numbers
// held it, without the undefined conversion of values past the float range.
double round_to_float(double d) {
  const double limit = 0x1.ffffffp127;  // FLT_MAX plus half of its last step
  if (std::isnan(d)) return d;
  if (d >= limit) return HUGE_VAL;
  if (d <= -limit) return -HUGE_VAL;
  return static_cast<double>(static_cast<float>(d));
}

// Number: digits [. digits] [e [sign] digits], or . digits ..., as Lua 4.0
// read it; "1..2" is the ambiguity Lua 4.0 refused.
bool lx_number(Lexer* lx, Tok* t) {
  size_t start = lx->i;
  bool leadingDot = lx_cur(lx) == '.';
  if (leadingDot) lx->i++;
  while (is_digit(lx_cur(lx))) lx->i++;
  if (lx_cur(lx) == '.') {
    lx->i++;
    if (lx_cur(lx) == '.') {
      lx->i++;
      lx_error(lx, "ambiguous syntax (decimal point x string concatenation)", start);
      return false;
    }
  }
  while (is_digit(lx_cur(lx))) lx->i++;
  if (lx_cur(lx) == 'e' || lx_cur(lx) == 'E') {
    lx->i++;
    if (lx_cur(lx) == '+' || lx_cur(lx) == '-') lx->i++;
    while (is_digit(lx_cur(lx))) lx->i++;
  }
  char text[128];
  size_t len = lx->i - start;
  bool ok = len < sizeof text;
  double d = 0;
  if (ok) {
    std::memcpy(text, lx->s + start, len);
    text[len] = '\0';
    char* end = nullptr;
    d = std::strtod(text, &end);
    ok = end == text + len;
  }
  if (!ok) {
    lx_error(lx, "malformed number", start);
    return false;
  }
  t->kind = TK_NUMBER;
  t->num = round_to_float(d);
  return true;
}

// Quoted string with Lua 4.0's escapes: \a \b \f \n \r \t \v, \ before a
// newline, \ddd (at most three digits, at most 255), and \x for any other x.
bool lx_string(Lexer* lx, Tok* t) {
  size_t start = lx->i;
  int delim = lx_cur(lx);
  lx->i++;
  t->sOff = static_cast<uint32_t>(lx->pool->n);
  for (;;) {
    int c = lx_cur(lx);
    if (c == delim) break;
    if (c == -1 || c == '\n') {
      lx_error(lx, "unfinished string", start);
      return false;
    }
    if (c != '\\') {
      buf_putc(lx->pool, static_cast<char>(c));
      lx->i++;
      continue;
    }
    lx->i++;
    c = lx_cur(lx);
    switch (c) {
      case 'a': buf_putc(lx->pool, '\a'); lx->i++; break;
      case 'b': buf_putc(lx->pool, '\b'); lx->i++; break;
      case 'f': buf_putc(lx->pool, '\f'); lx->i++; break;
      case 'n': buf_putc(lx->pool, '\n'); lx->i++; break;
      case 'r': buf_putc(lx->pool, '\r'); lx->i++; break;
      case 't': buf_putc(lx->pool, '\t'); lx->i++; break;
      case 'v': buf_putc(lx->pool, '\v'); lx->i++; break;
      case '\n':
        buf_putc(lx->pool, '\n');
        lx->i++;
        lx->line++;
        break;
      case -1:
        lx_error(lx, "unfinished string", start);
        return false;
      default:
        if (is_digit(c)) {
          int v = 0;
          int digits = 0;
          do {
            v = v * 10 + (lx_cur(lx) - '0');
            lx->i++;
          } while (++digits < 3 && is_digit(lx_cur(lx)));
          if (v > 255) {
            lx_error(lx, "escape sequence too large", start);
            return false;
          }
          buf_putc(lx->pool, static_cast<char>(v));
        } else {
          buf_putc(lx->pool, static_cast<char>(c));
          lx->i++;
        }
        break;
    }
  }
  lx->i++;  // closing delimiter
  t->kind = TK_STRING;
  t->sLen = static_cast<uint32_t>(lx->pool->n - t->sOff);
  return true;
}

// Long string [[ ... ]]: nested pairs count; every character is kept, a
// line end right after the opening brackets too.
bool lx_longstring(Lexer* lx, Tok* t) {
  size_t start = lx->i;
  lx->i += 2;
  t->sOff = static_cast<uint32_t>(lx->pool->n);
  int depth = 0;
  for (;;) {
    int c = lx_cur(lx);
    if (c == -1) {
      lx_error(lx, "unfinished long string", start);
      lx->errStart = lx->errEnd;  // shown as near '<eof>'
      return false;
    }
    if (c == '[' && lx_peek(lx, 1) == '[') {
      depth++;
      buf_put(lx->pool, "[[", 2);
      lx->i += 2;
    } else if (c == ']' && lx_peek(lx, 1) == ']') {
      lx->i += 2;
      if (depth == 0) break;
      depth--;
      buf_put(lx->pool, "]]", 2);
    } else {
      if (c == '\n') lx->line++;
      buf_putc(lx->pool, static_cast<char>(c));
      lx->i++;
    }
  }
  t->kind = TK_STRING;
  t->sLen = static_cast<uint32_t>(lx->pool->n - t->sOff);
  return true;
}

// Reads the next token into t; false after a lexical error.
bool lx_next(Lexer* lx, Tok* t) {
  for (;;) {
    int c = lx_cur(lx);
    if (c == '\n') {
      lx->line++;
      lx->i++;
    } else if (is_space(c)) {
      lx->i++;
    } else if (c == '-' && lx_peek(lx, 1) == '-') {
      while (lx_cur(lx) != -1 && lx_cur(lx) != '\n') lx->i++;
    } else {
      break;
    }
  }
  t->line = lx->line;
  t->start = static_cast<uint32_t>(lx->i);
  t->match = -1;
  int c = lx_cur(lx);
  bool ok = true;
  if (c == -1) {
    t->kind = TK_EOS;
  } else if (is_namestart(c)) {
    while (is_namechar(lx_cur(lx))) lx->i++;
    t->kind = TK_NAME;
    size_t len = lx->i - t->start;
    const char* word = lx->s + t->start;
    if (len >= 2 && len <= 8 && word[0] >= 'a' && word[0] <= 'w') {
      for (size_t k = 0; k < sizeof kReserved / sizeof kReserved[0]; ++k) {
        if (kReserved[k][0] == word[0] && std::strncmp(kReserved[k], word, len) == 0 && kReserved[k][len] == '\0') {
          t->kind = TK_AND + static_cast<int>(k);
          break;
        }
      }
    }
  } else if (is_digit(c) || (c == '.' && is_digit(lx_peek(lx, 1)))) {
    ok = lx_number(lx, t);
  } else if (c == '"' || c == '\'') {
    ok = lx_string(lx, t);
  } else if (c == '[' && lx_peek(lx, 1) == '[') {
    ok = lx_longstring(lx, t);
  } else {
    int two = lx_peek(lx, 1);
    t->kind = c;
    lx->i++;
    if (c == '.' && two == '.') {
      lx->i++;
      t->kind = TK_CONCAT;
      if (lx_cur(lx) == '.') {
        lx->i++;
        t->kind = TK_DOTS;
      }
    } else if (two == '=' && (c == '=' || c == '<' || c == '>' || c == '~')) {
      lx->i++;
      t->kind = c == '=' ? TK_EQ : c == '<' ? TK_LE : c == '>' ? TK_GE : TK_NE;
    } else if (c < 32 || c == 127) {
      lx_error(lx, "invalid control char", lx->i);
      lx->errChar = c;
      ok = false;
    }
  }
  t->end = static_cast<uint32_t>(lx->i);
  t->endLine = lx->line;
  if (!ok) {
    t->kind = TK_ERROR;
    t->line = t->endLine = lx->errLine;
  }
  return ok;
}

// Tokenizes the whole source. The list always ends with TK_EOS or TK_ERROR.
// A first line starting with '#' is skipped, as Lua 4.0's lexer did.
void lx_all(Lexer* lx) {
  if (lx_cur(lx) == '#') {
    while (lx_cur(lx) != -1 && lx_cur(lx) != '\n') lx->i++;
  }
  for (;;) {
    Tok* t = vec_push(lx->toks);
    if (!t) return;
    if (!lx_next(lx, t) || t->kind == TK_EOS) break;
  }
  // Match parentheses so the parser can see what follows a ')'.
  Vec<int32_t> stack{};
  for (size_t k = 0; k < lx->toks->n; ++k) {
    Tok* t = &lx->toks->p[k];
    if (t->kind == '(') {
      int32_t* slot = vec_push(&stack);
      if (!slot) break;
      *slot = static_cast<int32_t>(k);
    } else if (t->kind == ')' && stack.n > 0) {
      lx->toks->p[stack.p[--stack.n]].match = static_cast<int32_t>(k);
    }
  }
  if (stack.failed) lx->toks->failed = true;
  vec_free(&stack);
}

// ---------------------------------------------------------------------------
// Parser and writer

const int kMaxLevels = 200;  // nesting of syntax levels, as Lua 5.1 allows

// Lua 4.0's binary operators: left and right priorities. `and` and `or`
// share the lowest level and group to the left.
enum BinOp { OP_NONE, OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_POW, OP_CONCAT, OP_EQ, OP_NE, OP_LT, OP_LE, OP_GT, OP_GE, OP_AND, OP_OR };
const struct {
  int left, right;
  const char* text;
} kBinOp[] = {
    {0, 0, ""},     {5, 5, "+"},   {5, 5, "-"},   {6, 6, "*"},   {6, 6, "/"},
    {9, 8, "^"},    {4, 3, ".."},  {2, 2, "=="},  {2, 2, "~="},  {2, 2, "<"},
    {2, 2, "<="},   {2, 2, ">"},   {2, 2, ">="},  {1, 1, "and"}, {1, 1, "or"},
};
const int kUnaryPriority = 7;

BinOp binop_of(int kind) {
  switch (kind) {
    case '+': return OP_ADD;
    case '-': return OP_SUB;
    case '*': return OP_MUL;
    case '/': return OP_DIV;
    case '^': return OP_POW;
    case TK_CONCAT: return OP_CONCAT;
    case TK_EQ: return OP_EQ;
    case TK_NE: return OP_NE;
    case '<': return OP_LT;
    case TK_LE: return OP_LE;
    case '>': return OP_GT;
    case TK_GE: return OP_GE;
    case TK_AND: return OP_AND;
    case TK_OR: return OP_OR;
    default: return OP_NONE;
  }
}

struct Name {
  const char* s;  // in the source, or a fixed name (self, arg)
  uint32_t len;
};

// One function being parsed. Its active locals are the top of the shared
// locals stack from `firstLocal`; those below belong to enclosing functions.
struct FuncState {
  FuncState* prev;
  size_t firstLocal;
  Vec<Name> upvalues;  // names used as %name, in order of first use
  int loops;           // loops open in this function, for break
};

enum ExpKind { E_OTHER, E_VAR, E_INDEXED, E_CALL, E_UPVALUE };

// What the caller needs to know about an expression already written.
struct Exp {
  size_t start;    // output offset where its text begins
  ExpKind kind;
  bool boolish;    // a Lua 5.1 comparison or `not`: true/false, not 1/nil
  bool multi;      // a call whose results are not cut to one
  BinOp logic;     // OP_AND/OP_OR when its top operator is one of them
};

struct Parser {
  const char* src;
  const char* chunkname;
  Vec<Tok> toks;
  Buf pool;       // decoded string bytes
  Lexer lx;
  size_t pos;     // current token
  Buf out;
  int outLine;    // line the writer is on
  Vec<Name> locals;
  FuncState* fs;
  int levels;
  bool usesForIn;
  bool usesConcat;
  bool usesPow;
  bool err;
  Buf errMsg;
};

const Tok& cur(Parser* p) { return p->toks.p[p->pos]; }

// Room for a chunk id in syntax error messages, as Lua 5.1's lexer has.
const size_t kChunkIdBytes = 80;

// chunkid as Lua 5.1 builds it for messages.
void chunk_id(const char* source, char* out, size_t bufflen) {
  if (*source == '=') {
    std::snprintf(out, bufflen, "%s", source + 1);
    return;
  }
  if (*source == '@') {
    source++;
    size_t l = std::strlen(source);
    size_t room = bufflen - sizeof(" '...' ");
    if (l > room)
      std::snprintf(out, bufflen, "...%s", source + (l - room));
    else
      std::snprintf(out, bufflen, "%s", source);
    return;
  }
  size_t len = std::strcspn(source, "\n\r");
  size_t room = bufflen - sizeof(" [string \"...\"] ");
  if (len > room) len = room;
  if (source[len] != '\0')
    std::snprintf(out, bufflen, "[string \"%.*s...\"]", static_cast<int>(len), source);
  else
    std::snprintf(out, bufflen, "[string \"%s\"]", source);
}

// The text Lua 5.1 shows for a token in "near '...'".
void token_text(Parser* p, const Tok& t, Buf* b) {
  if (t.kind == TK_NAME || t.kind == TK_NUMBER || t.kind == TK_STRING) {
    buf_put(b, p->src + t.start, t.end - t.start);
  } else if (t.kind == TK_EOS) {
    buf_puts(b, "<eof>");
  } else if (t.kind >= TK_AND && t.kind <= TK_WHILE) {
    buf_puts(b, kReserved[t.kind - TK_AND]);
  } else if (t.kind >= TK_CONCAT) {
    static const char* const sym[] = {"..", "...", "==", ">=", "<=", "~="};
    buf_puts(b, sym[t.kind - TK_CONCAT]);
  } else if (t.kind < 32 || t.kind == 127) {
    char tmp[24];
    std::snprintf(tmp, sizeof tmp, "char(%d)", t.kind);
    buf_puts(b, tmp);
  } else {
    buf_putc(b, static_cast<char>(t.kind));
  }
}

// Ends the parse with "chunkid:line: msg near 'token'"; the first error wins.
// The parser then sits on the last token (end of input) so every loop ends.
void error_at(Parser* p, int line, const char* msg, const Tok* near) {
  if (p->err) return;
  p->err = true;
  char id[kChunkIdBytes];
  chunk_id(p->chunkname, id, sizeof id);
  char head[96];
  std::snprintf(head, sizeof head, "%s:%d: ", id, line);
  buf_puts(&p->errMsg, head);
  buf_puts(&p->errMsg, msg);
  if (near) {
    buf_puts(&p->errMsg, " near '");
    token_text(p, *near, &p->errMsg);
    buf_putc(&p->errMsg, '\'');
  }
  p->pos = p->toks.n - 1;
}

void error_tok(Parser* p, const char* msg) { error_at(p, cur(p).endLine, msg, &cur(p)); }

// Reports the lexical error when the parser reaches the error token.
void check_lexical(Parser* p) {
  if (p->err || cur(p).kind != TK_ERROR) return;
  Lexer* lx = &p->lx;
  p->err = true;
  char id[kChunkIdBytes];
  chunk_id(p->chunkname, id, sizeof id);
  char head[192];
  std::snprintf(head, sizeof head, "%s:%d: %s near '", id, lx->errLine, lx->msg);
  buf_puts(&p->errMsg, head);
  if (lx->errChar >= 0) {
    char tmp[24];
    std::snprintf(tmp, sizeof tmp, "char(%d)", lx->errChar);
    buf_puts(&p->errMsg, tmp);
  } else if (lx->errEnd > lx->errStart)
    buf_put(&p->errMsg, p->src + lx->errStart, lx->errEnd - lx->errStart);
  else
    buf_puts(&p->errMsg, "<eof>");
  buf_putc(&p->errMsg, '\'');
}

void advance(Parser* p) {
  if (p->err) return;
  if (p->pos + 1 < p->toks.n) p->pos++;
  check_lexical(p);
}

const Tok& peek(Parser* p) {
  size_t k = p->pos + 1 < p->toks.n ? p->pos + 1 : p->pos;
  return p->toks.p[k];
}

// ---- writer

// Writes a token on `line`: newlines up to it, or a space on the same line.
// A token whose line is already passed goes on the current line.
// Moves the writer to `line` (newlines) or, on the same line, writes the
// space that separates tokens. False once the translation has failed.
bool emit_begin(Parser* p, int line) {
  if (p->err) return false;
  if (line > p->outLine) {
    size_t count = static_cast<size_t>(line - p->outLine);
    if (buf_reserve(&p->out, count)) {
      std::memset(p->out.p + p->out.n, '\n', count);
      p->out.n += count;
      p->out.p[p->out.n] = '\0';
    }
    p->outLine = line;
  } else if (p->out.n > 0) {
    buf_putc(&p->out, ' ');
  }
  return true;
}

void emit_at(Parser* p, const char* s, size_t len, int line) {
  if (emit_begin(p, line)) buf_put(&p->out, s, len);
}

void emit(Parser* p, const char* s, int line) { emit_at(p, s, std::strlen(s), line); }

// Writes on the current output line whatever the token's line.
void emit_here(Parser* p, const char* s) { emit_at(p, s, std::strlen(s), p->outLine); }

void insert(Parser* p, size_t at, const char* s) {
  if (p->err) return;
  size_t len = std::strlen(s);
  buf_insert(&p->out, at, s, len);
}

bool name_is(const Name& n, const char* word) {
  return std::strlen(word) == n.len && std::memcmp(n.s, word, n.len) == 0;
}

bool names_equal(const Name& a, const Name& b) { return a.len == b.len && std::memcmp(a.s, b.s, a.len) == 0; }

Name tok_name(Parser* p, const Tok& t) { return Name{p->src + t.start, t.end - t.start}; }

// Names Lua 5.1 reserves that were ordinary names in Lua 4.0.
bool is_keyword51(const Name& n) { return name_is(n, "true") || name_is(n, "false") || name_is(n, "in"); }

// The Lua 5.1 spelling of a variable name.
void var_name(const Name& n, Buf* b) {
  const size_t plen = sizeof(LUA4_RESERVED_PREFIX) - 1;
  if (is_keyword51(n) || (n.len >= plen && std::memcmp(n.s, LUA4_RESERVED_PREFIX, plen) == 0))
    buf_puts(b, LUA4_RESERVED_PREFIX);
  buf_put(b, n.s, n.len);
}

void emit_var(Parser* p, const Name& n, int line) {
  if (emit_begin(p, line)) var_name(n, &p->out);
}

// The name of the wrapper parameter holding the upvalue %name.
void emit_upvalue(Parser* p, const Name& n, int line) {
  if (!emit_begin(p, line)) return;
  buf_puts(&p->out, LUA4_RESERVED_PREFIX "u_");
  buf_put(&p->out, n.s, n.len);
}

// A string as a Lua 5.1 quoted string on one line: printable ASCII as is,
// every other byte as a three-digit escape.
void put_string(Buf* b, const char* s, size_t len) {
  buf_putc(b, '"');
  for (size_t k = 0; k < len; ++k) {
    unsigned char c = static_cast<unsigned char>(s[k]);
    if (c == '"' || c == '\\') {
      char pair[2] = {'\\', static_cast<char>(c)};
      buf_put(b, pair, 2);
    } else if (c == '\n') {
      buf_put(b, "\\n", 2);
    } else if (c < 32 || c >= 127) {
      char digits[4] = {'\\', static_cast<char>('0' + c / 100), static_cast<char>('0' + c / 10 % 10),
                        static_cast<char>('0' + c % 10)};
      buf_put(b, digits, 4);
    } else {
      buf_putc(b, static_cast<char>(c));
    }
  }
  buf_putc(b, '"');
}

void emit_string(Parser* p, const char* s, size_t len, int line) {
  if (emit_begin(p, line)) put_string(&p->out, s, len);
}

void emit_string_tok(Parser* p, const Tok& t) { emit_string(p, p->pool.p + t.sOff, t.sLen, t.line); }

// A field name: `.name`, or `["name"]` where Lua 5.1 reserves the name.
void emit_field(Parser* p, const Name& n, int dotLine, int line) {
  if (is_keyword51(n)) {
    emit(p, "[", dotLine);
    emit_string(p, n.s, n.len, line);
    emit_here(p, "]");
  } else {
    emit(p, ".", dotLine);
    emit_at(p, n.s, n.len, line);
  }
}

// Numbers are written with 17 significant digits, which Lua 5.1 reads back
// as the same double; whole numbers below 2^53 are written as integers.
void emit_number(Parser* p, const Tok& t) {
  char tmp[40];
  if (std::isinf(t.num)) {
    std::snprintf(tmp, sizeof tmp, "1e9999");
  } else if (t.num >= 0 && t.num < 9007199254740992.0 && t.num == std::floor(t.num)) {
    uint64_t v = static_cast<uint64_t>(t.num);
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    for (int k = 0; k < n; ++k) tmp[k] = digits[n - 1 - k];
    tmp[n] = '\0';
  } else {
    std::snprintf(tmp, sizeof tmp, "%.17g", t.num);
  }
  emit(p, tmp, t.line);
}

// ---- checks

void error_expected(Parser* p, const char* what) {
  char msg[64];
  std::snprintf(msg, sizeof msg, "'%s' expected", what);
  error_tok(p, msg);
}

const char* kind_text(int kind, char* tmp) {
  if (kind >= TK_AND && kind <= TK_WHILE) return kReserved[kind - TK_AND];
  if (kind == TK_EOS) return "<eof>";
  tmp[0] = static_cast<char>(kind);
  tmp[1] = '\0';
  return tmp;
}

bool check(Parser* p, int kind) {
  if (cur(p).kind == kind) return true;
  char tmp[2];
  error_expected(p, kind_text(kind, tmp));
  return false;
}

// Checks the token closing a construct opened by `who` at line `where`.
bool check_match(Parser* p, int what, int who, int where) {
  if (cur(p).kind == what) return true;
  char t1[2], t2[2];
  if (where == cur(p).endLine) {
    error_expected(p, kind_text(what, t1));
  } else {
    char msg[128];
    std::snprintf(msg, sizeof msg, "'%s' expected (to close '%s' at line %d)", kind_text(what, t1),
                  kind_text(who, t2), where);
    error_tok(p, msg);
  }
  return false;
}

bool check_name(Parser* p, Name* n) {
  if (cur(p).kind != TK_NAME) {
    error_expected(p, "<name>");
    return false;
  }
  *n = tok_name(p, cur(p));
  return true;
}

// Writes the expected keyword and moves past it; false after an error.
bool keyword(Parser* p, int kind, const char* text) {
  if (!check(p, kind)) return false;
  emit(p, text, cur(p).line);
  advance(p);
  return true;
}

// Writes the keyword that closes a construct opened by `who` at `line`.
bool close_with(Parser* p, int kind, const char* text, int who, int line) {
  if (!check_match(p, kind, who, line)) return false;
  emit(p, text, cur(p).line);
  advance(p);
  return true;
}

bool enter_level(Parser* p) {
  if (++p->levels > kMaxLevels) {
    error_tok(p, "chunk has too many syntax levels");
    return false;
  }
  return true;
}

// ---- scopes

void add_local(Parser* p, const Name& n) {
  Name* slot = vec_push(&p->locals);
  if (slot) *slot = n;
}

// 0: a local of the current function; 1 or more: a local of an enclosing
// function that many levels out; -1: a global.
int resolve(Parser* p, const Name& n) {
  size_t k = p->locals.n;
  int level = 0;
  size_t base = p->fs->firstLocal;
  FuncState* f = p->fs;
  while (k > 0) {
    --k;
    while (f && k < base) {
      f = f->prev;
      level++;
      base = f ? f->firstLocal : 0;
    }
    if (names_equal(p->locals.p[k], n)) return level;
  }
  return -1;
}

// ---- expressions

Exp expr(Parser* p, bool test);
Exp subexpr(Parser* p, int limit, bool test, bool concatTail);
void chunk(Parser* p);
void body(Parser* p, bool needself, int line);

// Turns a Lua 5.1 boolean into Lua 4.0's 1 or nil where the value is used.
void to_value(Parser* p, Exp* e) {
  if (!e->boolish) return;
  insert(p, e->start, " (");
  emit_here(p, "and 1 or nil )");
  e->boolish = false;
  e->kind = E_OTHER;
}

Exp value_expr(Parser* p) {
  Exp e = expr(p, false);
  to_value(p, &e);
  return e;
}

// explist1 -> expr {',' expr}; returns the last expression.
Exp explist(Parser* p) {
  Exp e = value_expr(p);
  while (!p->err && cur(p).kind == ',') {
    emit(p, ",", cur(p).line);
    advance(p);
    e = value_expr(p);
  }
  return e;
}

void constructor(Parser* p);

// funcargs -> '(' [explist1] ')' | constructor | STRING
void funcargs(Parser* p) {
  const Tok& t = cur(p);
  if (t.kind == '(') {
    int line = t.line;
    // Lua 4.0 reads "f\n(x)" as a call; Lua 5.1 wants the '(' on f's line.
    emit_here(p, "(");
    advance(p);
    if (cur(p).kind != ')') explist(p);
    if (!check_match(p, ')', '(', line)) return;
    emit(p, ")", cur(p).line);
    advance(p);
  } else if (t.kind == '{') {
    constructor(p);
  } else if (t.kind == TK_STRING) {
    emit_string_tok(p, t);
    advance(p);
  } else {
    error_tok(p, "function arguments expected");
  }
}

// var_or_func -> ['%'] NAME {'.' NAME | '[' exp1 ']' | ':' NAME funcargs | funcargs}
Exp var_or_func(Parser* p) {
  Exp e{};
  e.start = p->out.n;
  Name n{};
  if (cur(p).kind == '%') {
    int pctLine = cur(p).line;
    advance(p);
    if (!check_name(p, &n)) return e;
    int level = resolve(p, n);
    if (level == -1 && !p->fs->prev) {
      error_at(p, cur(p).endLine, "cannot access upvalue in main", &cur(p));
      return e;
    }
    if (level != -1 && level != 1) {
      error_at(p, cur(p).endLine, "upvalue must be global or local to immediately outer scope", &cur(p));
      return e;
    }
    bool known = false;
    for (size_t k = 0; k < p->fs->upvalues.n; ++k) known = known || names_equal(p->fs->upvalues.p[k], n);
    if (!known) {
      Name* slot = vec_push(&p->fs->upvalues);
      if (slot) *slot = n;
      else p->out.failed = true;
    }
    emit_upvalue(p, n, pctLine);
    e.kind = E_UPVALUE;
  } else {
    if (!check_name(p, &n)) return e;
    if (resolve(p, n) >= 1) {
      error_at(p, cur(p).endLine, "cannot access a variable in outer scope", &cur(p));
      return e;
    }
    emit_var(p, n, cur(p).line);
    e.kind = E_VAR;
  }
  advance(p);
  while (!p->err) {
    const Tok& t = cur(p);
    if (t.kind == '.') {
      int dotLine = t.line;
      advance(p);
      if (!check_name(p, &n)) break;
      emit_field(p, n, dotLine, cur(p).line);
      advance(p);
      e.kind = E_INDEXED;
      e.multi = false;
    } else if (t.kind == '[') {
      emit(p, "[", t.line);
      advance(p);
      value_expr(p);
      if (!check(p, ']')) break;
      emit(p, "]", cur(p).line);
      advance(p);
      e.kind = E_INDEXED;
      e.multi = false;
    } else if (t.kind == ':') {
      int colonLine = t.line;
      advance(p);
      if (!check_name(p, &n)) break;
      int nameLine = cur(p).line;
      if (is_keyword51(n)) {
        // Lua 5.1 cannot write obj:true(); duplicate a plain variable.
        if (e.kind != E_VAR && e.kind != E_UPVALUE) {
          error_tok(p, "method name needs a plain variable before ':'");
          break;
        }
        Buf target{};
        buf_put(&target, p->out.p + e.start, p->out.n - e.start);
        emit(p, "[", colonLine);
        emit_string(p, n.s, n.len, nameLine);
        emit_here(p, "]");
        advance(p);
        int argsKind = cur(p).kind;
        if (argsKind != '(' && argsKind != TK_STRING && argsKind != '{') {
          buf_free(&target);
          error_tok(p, "function arguments expected");
          break;
        }
        int openLine = cur(p).line;
        emit_here(p, "(");
        // The first argument is the object itself, written again.
        const char* obj = target.p ? target.p : "";
        while (*obj == ' ' || *obj == '\n') obj++;
        emit_here(p, obj);
        buf_free(&target);
        if (argsKind == '(') {
          advance(p);
          if (cur(p).kind != ')') {
            emit_here(p, ",");
            explist(p);
          }
          if (!check_match(p, ')', '(', openLine)) break;
          emit(p, ")", cur(p).line);
          advance(p);
        } else {
          emit_here(p, ",");
          funcargs(p);
          emit_here(p, ")");
        }
      } else {
        emit(p, ":", colonLine);
        emit_at(p, n.s, n.len, nameLine);
        advance(p);
        funcargs(p);
      }
      e.kind = E_CALL;
      e.multi = true;
    } else if (t.kind == '(' || t.kind == TK_STRING || t.kind == '{') {
      funcargs(p);
      e.kind = E_CALL;
      e.multi = true;
    } else {
      break;
    }
  }
  return e;
}

// True when the token at index k is a binary operator that would take the
// operand before it at this priority limit and make it a value (any
// operator but and/or).
bool binds_as_value(Parser* p, size_t k, int limit) {
  if (k >= p->toks.n) return false;
  BinOp op = binop_of(p->toks.p[k].kind);
  return op != OP_NONE && op != OP_AND && op != OP_OR && kBinOp[op].left > limit;
}

bool is_arith(int kind) { return kind == '+' || kind == '-' || kind == '*' || kind == '/' || kind == '^'; }

// A string constant that arithmetic turns into a number (an operand of an
// arithmetic operator whose text reads as a number) is written as the
// number's 32-bit float value, as Lua 4.0 converted it; Lua 5.1 would
// convert it to a double. Answers false when the string stays a string.
bool emit_string_as_number(Parser* p, const Tok& t, int limit) {
  bool after = p->pos > 0 && is_arith(p->toks.p[p->pos - 1].kind);
  bool before = false;
  if (p->pos + 1 < p->toks.n) {
    BinOp op = binop_of(p->toks.p[p->pos + 1].kind);
    before = op >= OP_ADD && op <= OP_POW && kBinOp[op].left > limit;
  }
  if (!after && !before) return false;
  const char* text = p->pool.p + t.sOff;
  if (t.sLen == 0 || t.sLen > 200 || std::memchr(text, '\0', t.sLen)) return false;
  char copy[201];
  std::memcpy(copy, text, t.sLen);
  copy[t.sLen] = '\0';
  char* end;
  double d = std::strtod(copy, &end);
  if (end == copy) return false;
  while (std::isspace(static_cast<unsigned char>(*end))) end++;
  double rounded = round_to_float(d);
  // Signed, infinite and undefined values stay strings (the conversion at
  // run time gives them), so that the number is written as a constant.
  if (*end || !(rounded >= 0) || std::isinf(rounded) || std::signbit(rounded)) return false;
  Tok number = t;
  number.kind = TK_NUMBER;
  number.num = rounded;
  emit_number(p, number);
  return true;
}

// simpleexp -> NUMBER | STRING | NIL | constructor | FUNCTION body
//            | '(' expr ')' | var_or_func
Exp simpleexp(Parser* p, int limit, bool test) {
  Exp e{};
  e.start = p->out.n;
  const Tok& t = cur(p);
  switch (t.kind) {
    case TK_NUMBER:
      emit_number(p, t);
      advance(p);
      break;
    case TK_STRING:
      if (!emit_string_as_number(p, t, limit)) emit_string_tok(p, t);
      advance(p);
      break;
    case TK_NIL:
      emit(p, "nil", t.line);
      advance(p);
      break;
    case '{':
      constructor(p);
      break;
    case TK_FUNCTION: {
      int line = t.line;
      advance(p);
      body(p, false, line);
      break;
    }
    case '(': {
      // The inner expression is in a test position only when nothing but
      // and/or follows the ')' in a test position.
      bool innerTest = test && t.match >= 0 && !binds_as_value(p, static_cast<size_t>(t.match) + 1, limit);
      emit(p, "(", t.line);
      size_t open = p->out.n - 1;
      advance(p);
      Exp inner = expr(p, innerTest);
      if (!innerTest) to_value(p, &inner);
      if (!check(p, ')')) break;
      if (inner.multi) {
        // Lua 4.0 does not cut a parenthesised call to one result.
        p->out.p[open] = ' ';
        e.multi = true;
      } else {
        emit(p, ")", cur(p).line);
        e.boolish = inner.boolish;
      }
      advance(p);
      break;
    }
    case TK_NAME:
    case '%':
      return var_or_func(p);
    default:
      error_tok(p, "unexpected symbol");
      break;
  }
  return e;
}

// subexpr -> (simpleexp | unop subexpr) {binop subexpr}
// `test`: the expression stands in a test position. `concatTail`: it is the
// right operand of a '..' whose chain is already open.
Exp subexpr(Parser* p, int limit, bool test, bool concatTail) {
  Exp e{};
  e.start = p->out.n;
  if (!enter_level(p)) return e;
  const Tok& t = cur(p);
  if (t.kind == TK_NOT) {
    emit(p, "not", t.line);
    advance(p);
    subexpr(p, kUnaryPriority, true, false);
    e.boolish = true;
  } else if (t.kind == '-') {
    emit(p, "-", t.line);
    advance(p);
    Exp operand = subexpr(p, kUnaryPriority, false, false);
    to_value(p, &operand);
  } else {
    e = simpleexp(p, limit, test);
  }
  for (;;) {
    if (p->err) break;
    BinOp op = binop_of(cur(p).kind);
    if (op == OP_NONE || kBinOp[op].left <= limit) break;
    int opLine = cur(p).line;
    size_t start = e.start;
    if (op == OP_AND || op == OP_OR) {
      if (!test) to_value(p, &e);
      if (e.logic == OP_OR && op == OP_AND) {
        // Lua 4.0: "a or b and c" is "(a or b) and c".
        insert(p, start, " (");
        emit_here(p, ")");
      }
      emit(p, kBinOp[op].text, opLine);
      advance(p);
      Exp r = subexpr(p, kBinOp[op].right, test, false);
      if (!test) to_value(p, &r);
      e = Exp{};
      e.start = start;
      e.logic = op;
    } else if (op == OP_CONCAT) {
      to_value(p, &e);
      bool opens = !concatTail;
      if (opens) {
        insert(p, start, " " LUA4_HELPER_CONCAT " (");
        p->usesConcat = true;
      }
      emit(p, ",", opLine);
      advance(p);
      Exp r = subexpr(p, kBinOp[op].right, false, true);
      to_value(p, &r);
      if (opens) emit_here(p, ")");
      e = Exp{};
      e.start = start;
    } else if (op == OP_POW) {
      to_value(p, &e);
      insert(p, start, " " LUA4_HELPER_POW " (");
      p->usesPow = true;
      emit(p, ",", opLine);
      advance(p);
      Exp r = subexpr(p, kBinOp[op].right, false, false);
      to_value(p, &r);
      emit_here(p, ")");
      e = Exp{};
      e.start = start;
    } else {
      // Arithmetic and comparisons take values; comparisons give booleans.
      to_value(p, &e);
      emit(p, kBinOp[op].text, opLine);
      advance(p);
      Exp r = subexpr(p, kBinOp[op].right, false, false);
      to_value(p, &r);
      e = Exp{};
      e.start = start;
      e.boolish = op >= OP_EQ && op <= OP_GE;
    }
  }
  p->levels--;
  return e;
}

Exp expr(Parser* p, bool test) { return subexpr(p, -1, test, false); }

// ---- table constructors

enum PartKind { PART_LIST, PART_RECORD };

// One part of a constructor: list items or record fields, separated by ','
// (a trailing ',' allowed). Returns PART_*, or the token (';' or '}') that
// makes the part empty. `written` counts fields written so far.
int constructor_part(Parser* p, int* written) {
  int kind = cur(p).kind;
  if (kind == ';' || kind == '}') return kind;
  bool record = kind == '[' || (kind == TK_NAME && peek(p).kind == '=');
  if (kind == TK_NAME && peek(p).kind == TK_ERROR) {
    advance(p);  // the lexical error ahead
    return PART_LIST;
  }
  for (;;) {
    if (p->err) break;
    if (*written > 0) emit_here(p, ",");
    (*written)++;
    if (record) {
      const Tok& t = cur(p);
      if (t.kind == TK_NAME) {
        Name n = tok_name(p, t);
        if (is_keyword51(n)) {
          emit(p, "[", t.line);
          emit_string(p, n.s, n.len, t.line);
          emit_here(p, "]");
        } else {
          emit_at(p, n.s, n.len, t.line);
        }
        advance(p);
      } else if (t.kind == '[') {
        emit(p, "[", t.line);
        advance(p);
        value_expr(p);
        if (!check(p, ']')) break;
        emit(p, "]", cur(p).line);
        advance(p);
      } else {
        error_tok(p, "<name> or '[' expected");
        break;
      }
      if (!check(p, '=')) break;
      emit(p, "=", cur(p).line);
      advance(p);
      value_expr(p);
    } else {
      Exp e = value_expr(p);
      if (e.multi) {
        // A list item gives one value in Lua 4.0.
        insert(p, e.start, " (");
        emit_here(p, ")");
      }
    }
    if (cur(p).kind != ',') break;
    advance(p);
    if (cur(p).kind == ';' || cur(p).kind == '}') break;
  }
  return record ? PART_RECORD : PART_LIST;
}

// constructor -> '{' part [';' part] '}', the two parts of different kinds.
void constructor(Parser* p) {
  int line = cur(p).line;
  emit(p, "{", line);
  advance(p);
  int written = 0;
  int first = constructor_part(p, &written);
  if (!p->err && cur(p).kind == ';') {
    advance(p);
    int second = constructor_part(p, &written);
    if (!p->err && first == second) {
      error_tok(p, "invalid constructor syntax");
      return;
    }
  }
  if (!check_match(p, '}', '{', line)) return;
  emit(p, "}", cur(p).line);
  advance(p);
}

// ---- functions

// body -> '(' parlist ')' chunk END. Written as a function expression; when
// the body uses %name upvalues it is wrapped so the values are taken now:
//   ( function (_L4_u_a) return function (...) ... end end ) (a)
void body(Parser* p, bool needself, int line) {
  FuncState fs{};
  fs.prev = p->fs;
  fs.firstLocal = p->locals.n;
  p->fs = &fs;
  size_t start = p->out.n;
  emit(p, "function", line);
  if (check(p, '(')) {
    emit(p, "(", cur(p).line);
    advance(p);
    bool any = false;
    if (needself) {
      add_local(p, Name{"self", 4});
      emit_here(p, "self");
      any = true;
    }
    if (cur(p).kind != ')') {
      for (;;) {
        if (p->err) break;
        const Tok& t = cur(p);
        if (any) emit_here(p, ",");
        any = true;
        if (t.kind == TK_DOTS) {
          emit(p, "...", t.line);
          advance(p);
          // Lua 4.0 gives a vararg function the local table `arg`; Lua 5.1
          // makes the same local for a function that does not use '...'.
          add_local(p, Name{"arg", 3});
          break;
        }
        if (t.kind != TK_NAME) {
          error_tok(p, "<name> or '...' expected");
          break;
        }
        Name n = tok_name(p, t);
        emit_var(p, n, t.line);
        add_local(p, n);
        advance(p);
        if (cur(p).kind != ',') break;
        advance(p);
      }
    }
    if (check(p, ')')) {
      emit(p, ")", cur(p).line);
      advance(p);
      chunk(p);
      close_with(p, TK_END, "end", TK_FUNCTION, line);
    }
  }
  p->locals.n = fs.firstLocal;
  p->fs = fs.prev;
  if (!p->err && fs.upvalues.n > 0) {
    Buf head{};
    buf_puts(&head, " ( function (");
    for (size_t k = 0; k < fs.upvalues.n; ++k) {
      buf_puts(&head, k ? ", " LUA4_RESERVED_PREFIX "u_" : " " LUA4_RESERVED_PREFIX "u_");
      buf_put(&head, fs.upvalues.p[k].s, fs.upvalues.p[k].len);
    }
    buf_puts(&head, " ) return");
    if (head.failed) p->out.failed = true;
    else insert(p, start, head.p);
    buf_free(&head);
    emit_here(p, "end ) (");
    for (size_t k = 0; k < fs.upvalues.n; ++k) {
      if (k) emit_here(p, ",");
      emit_var(p, fs.upvalues.p[k], p->outLine);
    }
    emit_here(p, ")");
  }
  if (fs.upvalues.failed) p->out.failed = true;
  vec_free(&fs.upvalues);
}

// ---- statements

bool block_follow(int kind) {
  return kind == TK_ELSE || kind == TK_ELSEIF || kind == TK_END || kind == TK_UNTIL || kind == TK_EOS ||
         kind == TK_ERROR;
}

void block(Parser* p) {
  size_t mark = p->locals.n;
  chunk(p);
  p->locals.n = mark;
}

void cond(Parser* p) { expr(p, true); }

// The block of a loop, where break may stand.
void loop_block(Parser* p) {
  p->fs->loops++;
  block(p);
  p->fs->loops--;
}

void ifstat(Parser* p, int line) {
  // IF cond THEN block {ELSEIF cond THEN block} [ELSE block] END
  do {
    emit(p, cur(p).kind == TK_IF ? "if" : "elseif", cur(p).line);
    advance(p);
    cond(p);
    if (!keyword(p, TK_THEN, "then")) return;
    block(p);
  } while (!p->err && cur(p).kind == TK_ELSEIF);
  if (!p->err && cur(p).kind == TK_ELSE) {
    keyword(p, TK_ELSE, "else");
    block(p);
  }
  close_with(p, TK_END, "end", TK_IF, line);
}

void whilestat(Parser* p, int line) {
  emit(p, "while", line);
  advance(p);
  cond(p);
  if (!keyword(p, TK_DO, "do")) return;
  loop_block(p);
  close_with(p, TK_END, "end", TK_WHILE, line);
}

// REPEAT block UNTIL cond. The body goes in its own do ... end so that its
// locals are out of scope in the condition, as in Lua 4.0.
void repeatstat(Parser* p, int line) {
  emit(p, "repeat do", line);
  advance(p);
  loop_block(p);
  if (close_with(p, TK_UNTIL, "end until", TK_REPEAT, line)) cond(p);
}


void forstat(Parser* p, int line) {
  emit(p, "for", line);
  advance(p);
  Name var{};
  if (!check_name(p, &var)) return;
  emit_var(p, var, cur(p).line);
  advance(p);
  size_t mark = p->locals.n;
  if (cur(p).kind == '=') {
    // fornum -> NAME = exp1, exp1 [, exp1] forbody
    emit(p, "=", cur(p).line);
    advance(p);
    value_expr(p);
    if (!check(p, ',')) return;
    emit(p, ",", cur(p).line);
    advance(p);
    value_expr(p);
    if (cur(p).kind == ',') {
      emit(p, ",", cur(p).line);
      advance(p);
      value_expr(p);
    }
    add_local(p, var);
  } else if (cur(p).kind == ',') {
    // forlist -> NAME, NAME IN exp1 forbody
    emit(p, ",", cur(p).line);
    advance(p);
    Name val{};
    if (!check_name(p, &val)) return;
    emit_var(p, val, cur(p).line);
    advance(p);
    Name in = tok_name(p, cur(p));
    if (cur(p).kind != TK_NAME || !name_is(in, "in")) {
      error_expected(p, "in");
      return;
    }
    emit(p, "in " LUA4_HELPER_FORIN " (", cur(p).line);
    p->usesForIn = true;
    advance(p);
    value_expr(p);
    emit_here(p, ")");
    add_local(p, var);
    add_local(p, val);
  } else {
    error_tok(p, "'=' or ',' expected");
    return;
  }
  if (keyword(p, TK_DO, "do")) loop_block(p);
  p->locals.n = mark;
  close_with(p, TK_END, "end", TK_FOR, line);
}

// LOCAL NAME {',' NAME} ['=' explist1]; the names take effect after it.
void localstat(Parser* p) {
  emit(p, "local", cur(p).line);
  size_t first = p->pos + 1;  // the names are every second token from here
  int count = 0;
  do {
    if (count > 0) emit(p, ",", cur(p).line);
    advance(p);
    Name n{};
    if (!check_name(p, &n)) return;
    count++;
    emit_var(p, n, cur(p).line);
    advance(p);
  } while (!p->err && cur(p).kind == ',');
  if (!p->err && cur(p).kind == '=') {
    emit(p, "=", cur(p).line);
    advance(p);
    explist(p);
  }
  if (p->err) return;
  for (int k = 0; k < count; ++k) add_local(p, tok_name(p, p->toks.p[first + 2 * static_cast<size_t>(k)]));
}

// FUNCTION NAME [':' NAME | '.' NAME] body, written as an assignment.
void funcstat(Parser* p, int line) {
  advance(p);
  Name n{};
  if (!check_name(p, &n)) return;
  if (resolve(p, n) >= 1) {
    error_at(p, cur(p).endLine, "cannot access a variable in outer scope", &cur(p));
    return;
  }
  emit_var(p, n, cur(p).line);
  advance(p);
  bool needself = false;
  if (cur(p).kind == ':' || cur(p).kind == '.') {
    needself = cur(p).kind == ':';
    int dotLine = cur(p).line;
    advance(p);
    Name field{};
    if (!check_name(p, &field)) return;
    emit_field(p, field, dotLine, cur(p).line);
    advance(p);
  }
  emit_here(p, "=");
  body(p, needself, line);
}

// A call statement, or an assignment: var {',' var} '=' explist1.
void namestat(Parser* p) {
  Exp v = var_or_func(p);
  if (p->err) return;
  if (v.kind == E_CALL) return;
  if (v.kind != E_VAR && v.kind != E_INDEXED) {
    error_tok(p, "syntax error");
    return;
  }
  while (cur(p).kind == ',') {
    emit(p, ",", cur(p).line);
    advance(p);
    if (cur(p).kind != TK_NAME && cur(p).kind != '%') {
      error_expected(p, "<name>");
      return;
    }
    Exp nv = var_or_func(p);
    if (p->err) return;
    if (nv.kind != E_VAR && nv.kind != E_INDEXED) {
      error_tok(p, "syntax error");
      return;
    }
  }
  if (!check(p, '=')) return;
  emit(p, "=", cur(p).line);
  advance(p);
  explist(p);
}

// Returns true for a statement that must be the last of its block.
bool statement(Parser* p) {
  const Tok& t = cur(p);
  int line = t.line;
  switch (t.kind) {
    case TK_IF: ifstat(p, line); return false;
    case TK_WHILE: whilestat(p, line); return false;
    case TK_DO:
      emit(p, "do", line);
      advance(p);
      block(p);
      close_with(p, TK_END, "end", TK_DO, line);
      return false;
    case TK_FOR: forstat(p, line); return false;
    case TK_REPEAT: repeatstat(p, line); return false;
    case TK_FUNCTION: funcstat(p, line); return false;
    case TK_LOCAL: localstat(p); return false;
    case TK_NAME:
    case '%': namestat(p); return false;
    case TK_RETURN:
      emit(p, "return", line);
      advance(p);
      if (!block_follow(cur(p).kind) && cur(p).kind != ';') explist(p);
      return true;
    case TK_BREAK:
      if (p->fs->loops == 0) {
        error_tok(p, "no loop to break");
        return true;
      }
      emit(p, "break", line);
      advance(p);
      return true;
    default:
      error_tok(p, "unexpected symbol");
      return true;
  }
}

// chunk -> {stat [';']}
void chunk(Parser* p) {
  if (!enter_level(p)) return;
  bool last = false;
  while (!p->err && !last && !block_follow(cur(p).kind)) {
    last = statement(p);
    if (!p->err && cur(p).kind == ';') {
      emit(p, ";", cur(p).line);
      advance(p);
    }
  }
  p->levels--;
}

void finish_text(Buf* b, Lua4Text* out) {
  if (!b->p && buf_reserve(b, 0)) b->p[0] = '\0';
  out->text = b->p;
  out->length = b->p ? b->n : 0;
  b->p = nullptr;
}

}  // namespace

int LUA4_translate(const char* source, size_t length, const char* chunkname, Lua4Text* out) {
  out->text = nullptr;
  out->length = 0;
  out->helpers = false;
  if (length > 0xffffff00u) return LUA4_TRANSLATE_ERRMEM;  // token offsets are 32-bit
  Parser* p = static_cast<Parser*>(std::calloc(1, sizeof(Parser)));
  if (!p) return LUA4_TRANSLATE_ERRMEM;
  p->src = source;
  p->chunkname = chunkname ? chunkname : "?";
  p->lx.s = source;
  p->lx.n = length;
  p->lx.line = 1;
  p->lx.toks = &p->toks;
  p->lx.pool = &p->pool;
  lx_all(&p->lx);
  FuncState main{};
  p->fs = &main;
  p->outLine = 1;
  int result = LUA4_TRANSLATE_OK;
  if (p->toks.failed || p->pool.failed) {
    result = LUA4_TRANSLATE_ERRMEM;
  } else {
    check_lexical(p);
    chunk(p);
    if (!p->err && cur(p).kind != TK_EOS) error_expected(p, "<eof>");
    if (p->err) {
      result = p->errMsg.failed ? LUA4_TRANSLATE_ERRMEM : LUA4_TRANSLATE_ERRSYNTAX;
    } else if (p->out.failed || p->locals.failed) {
      result = LUA4_TRANSLATE_ERRMEM;
    }
  }
  if (result == LUA4_TRANSLATE_OK && (p->usesForIn || p->usesConcat || p->usesPow)) {
    // The helpers arrive as the chunk's arguments; they are taken on line 1.
    static const char head[] = "local " LUA4_HELPER_FORIN ", " LUA4_HELPER_CONCAT ", " LUA4_HELPER_POW " = ...; ";
    buf_insert(&p->out, 0, head, sizeof head - 1);
    out->helpers = true;
    if (p->out.failed) result = LUA4_TRANSLATE_ERRMEM;
  }
  if (result == LUA4_TRANSLATE_OK) {
    finish_text(&p->out, out);
  } else if (result == LUA4_TRANSLATE_ERRSYNTAX) {
    finish_text(&p->errMsg, out);
  }
  if (!out->text && result != LUA4_TRANSLATE_ERRMEM) result = LUA4_TRANSLATE_ERRMEM;
  vec_free(&main.upvalues);
  vec_free(&p->toks);
  vec_free(&p->locals);
  buf_free(&p->pool);
  buf_free(&p->out);
  buf_free(&p->errMsg);
  std::free(p);
  return result;
}

void LUA4_freeText(Lua4Text* text) {
  if (!text) return;
  std::free(text->text);
  text->text = nullptr;
  text->length = 0;
}
