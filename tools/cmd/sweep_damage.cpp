// The damage sweep: plays the whole-game road (the road test of
// tests/frontend/wholegame, its Pad run, on its fixed frame step) on copies
// of the demo tree with one file damaged at a time, and sorts each run by
// what the program did about it. Not a test and not run by ctest: a survey
// to run by hand on a Release build. A whole sweep is a road run for each
// damage that fits each file the clean run opens (five for a binary file, six
// for a text file): on the demo tree some three thousand runs, over an hour
// three at a time. "--only" and "--damages" make a short one.
//
//   sweep_damage <test_frontend> <source-data-folder> <work-folder>
//                [--jobs N] [--timeout SECONDS] [--damages a,b,..] [--only TEXT]
//                [--reduce TEXT=a,b,..]...
//   sweep_damage <test_frontend> <source-data-folder> <work-folder> --again
//
// Every argument is checked before anything is written or deleted: a command
// line it cannot take ends with the usage text and status 2. The work folder
// is new, or one a sweep made (it holds the file ".sweep_damage"), which a
// new sweep deletes and makes anew; any other folder is refused whole.
//
// The road test plays its road on the tree that EMBER_ROAD_TREE names (the
// folder holding "data"); each run is that program under strace, which keeps
// the files the process opens and what it writes to stderr. First a clean
// run on the tree DEMO_writeData makes: the files of the tree it opens are
// the files swept, and its stderr lines are the baseline. Then, for each
// such file and each damage that fits it (binary files: missing, empty, cut
// in half, bytes flipped, header counts made huge; text files: missing,
// empty, cut, a syntax error, a 1 MiB line, a NUL byte), a run on a copy of
// the tree (hard links, the damaged file written anew) with at most `jobs`
// runs at once, each killed after `timeout` seconds. "--damages" keeps those
// damages only (and "none" among them adds control runs on an undamaged copy,
// which show how far runs of the same tree differ), "--only" the files whose path holds the text, and each
// "--reduce" gives the files whose path holds its text (the first that
// matches) only the damages it lists, to sweep many files of one kind in
// less time. "--again" sorts the runs an earlier sweep left in the work
// folder anew (their traces and outputs), running nothing. A run is:
//   clean        the road passed and stderr holds no line the clean run lacks
//   warned       a new stderr line names the file and the road went to its end
//   clean-error  the program ended with its error status, naming the file
//   silent-drop  nothing named the file, yet the file was missing or empty
//                with the road passing, or the road's checks found the run
//                different from the clean one
//   unnamed      new stderr lines, none naming the file
//   stuck        the road stopped: a screen or state it waited for never came
//   hang         killed at the time limit
//   crash        ended by a signal
//   sanitizer    an AddressSanitizer or UndefinedBehaviorSanitizer report
// "Named" takes the file's path from the program's folder, with or without
// its extension, in any letter case. A damage the program does not notice
// and that changes nothing the road checks counts as clean: the sweep cannot
// tell that from a silent use of damaged data. The tables (by damage, by
// file kind) and every run that is not clean, warned or clean-error, with
// its last stderr lines, go to stdout and to <work-folder>/report.txt.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "demo_writer.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: sweep_damage <test_frontend> <source-data-folder> <work-folder> [--jobs N] [--timeout SECONDS]\n"
    "                    [--damages a,b,..] [--only TEXT] [--reduce TEXT=a,b,..]...\n"
    "       sweep_damage <test_frontend> <source-data-folder> <work-folder> --again\n";
// The file that marks a work folder as one a sweep made.
const char kMarker[] = ".sweep_damage";

const char kRoadFilter[] = "--gtest_filter=Road/WholeGame.TheRoadRunsFromTheStartThroughPlayToTheQuit/Pad";
const char* const kBinaryDamages[] = {"missing", "empty", "cut", "flip", "huge"};
const char* const kTextDamages[] = {"missing", "empty", "cut", "syntax", "longline", "nul"};

// The beginnings of the lines in which the road test reports its checks
// after the run (tests/frontend/wholegame/road_test.cpp, whole_run.h).
const char* const kRoadReport[] = {"missed: ", "at road line ", "screens: ", "  expected: ", "overlays: ",
                                   "the road ", "the game main ", "status ", "pools: ", "flags at the end",
                                   "particle engine not freed", "a player at the end", "voice ",
                                   "a particle group loaded", "a screen left", "the language selection ",
                                   "road line ", "cannot read "};
// The files of the clean tree, from the program's folder, in small letters.
std::set<std::string> g_cleanFiles;

// A line of the road test's report of its checks.
bool isRoadReport(const std::string& l) {
  return std::any_of(std::begin(kRoadReport), std::end(kRoadReport),
                     [&](const char* p) { return l.rfind(p, 0) == 0; }) ||
         l.find(" script references left at the shut-down") != std::string::npos;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A text file: no control byte but tab, line feed, carriage return and form feed.
bool isText(const std::string& bytes) {
  return std::none_of(bytes.begin(), bytes.end(), [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f';
  });
}

// The damaged bytes of a file; false for "missing" (the file goes).
bool damage(const std::string& how, const std::string& path, std::string* bytes) {
  std::string& b = *bytes;
  if (how == "missing") return false;
  if (how == "none") return true;
  if (how == "empty") {
    b.clear();
  } else if (how == "cut") {
    b.resize(b.size() / 2);
  } else if (how == "flip") {
    // 32 bytes inverted, evenly spread past the first 16 (past most
    // signatures, so that the reader goes on into the data).
    const size_t from = b.size() > 16 ? 16 : 0;
    for (size_t i = 0; i < 32 && from < b.size(); ++i) b[from + i * (b.size() - from) / 32] ^= '\xff';
  } else if (how == "huge") {
    // The first three aligned 32-bit words of the header (bytes 4 to 63)
    // holding 1 to 4096, as counts and sizes do, become 0x3fffffff; the word
    // at byte 4 when none does.
    int set = 0;
    for (size_t at = 4; at + 4 <= std::min<size_t>(b.size(), 64) && set < 3; at += 4) {
      uint32_t v = 0;
      std::memcpy(&v, b.data() + at, 4);
      if (v < 1 || v > 4096) continue;
      std::memcpy(b.data() + at, "\xff\xff\xff\x3f", 4);
      ++set;
    }
    if (set == 0 && b.size() >= 8) std::memcpy(b.data() + 4, "\xff\xff\xff\x3f", 4);
  } else if (how == "syntax") {
    b = "x = = ( ]\n" + b;
  } else if (how == "longline") {
    // A Lua script's long line is a comment, so that only its length is new.
    const bool lua = lower(fs::path(path).extension().string()) == ".lua";
    b = (lua ? "--" : "") + std::string(1 << 20, 'x') + "\n" + b;
  } else if (how == "nul") {
    b.insert(b.size() / 2, 1, '\0');
  }
  return true;
}

// What strace wrote: the files of the tree the run opened and the lines it
// wrote to stderr (each once, in order: the road test writes its stderr
// again after the run).
struct Trace {
  std::set<std::string> opened;      // paths from the program's folder ("data/...")
  std::vector<std::string> stderrLines;
  std::set<std::string> scratch;     // the road test's own temporary files and folders that the run made
};

// A temporary folder or file of the road test, as its mkdtemp and mkstemp
// patterns name them: "/tmp/ember-road-", "/tmp/ember-road-run-" or
// "/tmp/ember-road-stderr-" and the six letters and digits put in place of
// "XXXXXX", the whole path and nothing more. Anything else the run opens
// (the work folder among them, wherever it is and whatever it is called) is
// not the road test's to leave behind.
bool isRoadScratch(const std::string& path) {
  for (const char* prefix : {"/tmp/ember-road-", "/tmp/ember-road-run-", "/tmp/ember-road-stderr-"}) {
    const std::string p = prefix;
    if (path.size() != p.size() + 6 || path.compare(0, p.size(), p) != 0) continue;
    if (std::all_of(path.begin() + static_cast<std::ptrdiff_t>(p.size()), path.end(),
                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
      return true;
  }
  return false;
}

// A C string literal as strace prints it, from just after its opening quote.
std::string unquote(const std::string& s, size_t at) {
  std::string out;
  for (size_t i = at; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    if (c == 'n') out += '\n';
    else if (c == 't') out += '\t';
    else if (c == 'r') out += '\r';
    else if (c == 'x' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else if (c >= '0' && c <= '7') {
      int v = 0, n = 0;
      while (n < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7') v = v * 8 + (s[i++] - '0'), ++n;
      --i;
      out += static_cast<char>(v);
    } else {
      out += c;
    }
  }
  return out;
}

// A path the run opened as one from its program's folder: the road test's
// run folder (and the tree behind its links) stand for that folder.
std::string fromProgramFolder(std::string path, const std::string& tree) {
  for (const std::string& marker : {std::string("/ember-road-run-"), tree + "/"}) {
    const size_t at = path.find(marker);
    if (at == std::string::npos) continue;
    const size_t slash = marker.back() == '/' ? at + marker.size() - 1 : path.find('/', at + 1);
    if (slash != std::string::npos) path = path.substr(slash + 1);
  }
  while (path.rfind("./", 0) == 0) path = path.substr(2);
  return path;
}

Trace readTrace(const std::string& path, const std::string& tree) {
  Trace t;
  std::ifstream in(path);
  // By process: the path of an open or mkdir not yet answered, and whether
  // the call makes what it names (mkdir, or an open with O_EXCL, as
  // mkdtemp and mkstemp make theirs).
  std::map<std::string, std::pair<std::string, bool>> pending;
  std::string text;
  for (std::string line; std::getline(in, line);) {
    // "PID call(args) = result" (the process padded with spaces), or a call split in two by another
    // process's: "PID call(args <unfinished ...>", "PID <... call resumed>) = result".
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const size_t callAt = line.find_first_not_of(' ', space);
    if (callAt == std::string::npos) continue;
    const std::string pid = line.substr(0, space), call = line.substr(callAt);
    if (call.rfind("write(2, \"", 0) == 0) {
      text += unquote(call, 10);
      continue;
    }
    std::string opened;
    bool makes = false, isOpen = true;
    const bool mkdir = call.rfind("mkdir(\"", 0) == 0 || call.rfind("mkdirat(AT_FDCWD, \"", 0) == 0;
    if (mkdir || call.rfind("open(\"", 0) == 0 || call.rfind("openat(AT_FDCWD, \"", 0) == 0) {
      opened = unquote(call, call.find('"') + 1);
      makes = mkdir || call.find("O_EXCL") != std::string::npos;
      isOpen = !mkdir;
      if (call.find("<unfinished") != std::string::npos) {
        pending[pid] = {opened, makes};
        continue;
      }
    } else if (call.rfind("<... open resumed>", 0) == 0 || call.rfind("<... openat resumed>", 0) == 0 ||
               call.rfind("<... mkdir resumed>", 0) == 0 || call.rfind("<... mkdirat resumed>", 0) == 0) {
      std::tie(opened, makes) = pending[pid];
      isOpen = call.rfind("<... mkdir", 0) != 0;
      makes = makes || call.find("O_EXCL") != std::string::npos;
    } else {
      continue;
    }
    const size_t eq = line.rfind(") = ");
    if (eq == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[eq + 4]))) continue;
    if (makes && isRoadScratch(opened)) t.scratch.insert(opened);
    if (!isOpen) continue;
    const std::string rel = fromProgramFolder(opened, tree);
    std::error_code ec;
    if (rel.rfind("data/", 0) == 0 && fs::is_regular_file(tree + "/" + rel, ec)) t.opened.insert(rel);
  }
  std::set<std::string> seen;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && seen.insert(line).second) t.stderrLines.push_back(line);
  return t;
}

struct Run {
  std::string file, damage;  // "" for the clean run
  std::string dir;           // holds "data", the run's trace and output
  pid_t pid = 0;
  std::chrono::steady_clock::time_point started;
  bool timedOut = false;
  std::string outcome, detail;
  std::vector<std::string> lastLines;
};

// Starts the road test under strace on the tree in `run.dir`.
void start(Run& run, const std::string& program) {
  run.started = std::chrono::steady_clock::now();
  run.pid = fork();
  if (run.pid != 0) return;
  setpgid(0, 0);
  setenv("EMBER_ROAD_TREE", run.dir.c_str(), 1);
  unsetenv("EMBER_ROAD_RUN");
  writeAll(run.dir + "/run.txt", run.file + " " + run.damage + "\n");
  const int out = open((run.dir + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(out, 1);
  dup2(out, 2);
  const std::string trace = run.dir + "/trace.txt";
  execlp("strace", "strace", "-f", "-qq", "--seccomp-bpf", "-e", "trace=open,openat,mkdir,mkdirat,write", "-e", "signal=none",
         "-s", "4096", "-o", trace.c_str(), program.c_str(), kRoadFilter, static_cast<char*>(nullptr));
  _exit(127);
}

bool namesFile(const std::string& line, const std::string& file) {
  const std::string l = lower(line), f = lower(file);
  const std::string stem = lower((fs::path(file).parent_path() / fs::path(file).stem()).string());
  return l.find(f) != std::string::npos || l.find(stem + "\"") != std::string::npos ||
         l.find(stem + " ") != std::string::npos || l.find(stem + ".") != std::string::npos;
}

// A loader's line for a file the demo tree leaves out, found missing: such
// lines come and go as the play goes (the player hit from the front in one
// run, from behind in another, asks for another clip), so they are never new.
bool leftOut(const std::string& line) {
  const size_t open = line.find('"'), close = line.find("\" not loaded: the file is missing");
  return open != std::string::npos && close != std::string::npos && close > open &&
         !g_cleanFiles.count(lower(line.substr(open + 1, close - open - 1)));
}

// Sorts a finished run (see the table at the top).
void classify(Run& run, const std::string& tree, const std::set<std::string>& baseline) {
  const std::string out = readAll(run.dir + "/out.txt");
  const Trace t = readTrace(run.dir + "/trace.txt", tree);
  std::vector<std::string> fresh;
  for (const std::string& l : t.stderrLines)
    if (!baseline.count(l) && !leftOut(l)) fresh.push_back(l);
  const bool named = std::any_of(fresh.begin(), fresh.end(), [&](const std::string& l) { return namesFile(l, run.file); });
  // The game's own lines, apart from the road test's report of its checks.
  const bool gameSpoke = !std::all_of(fresh.begin(), fresh.end(), isRoadReport);
  auto holds = [&](const char* what) {
    return std::any_of(fresh.begin(), fresh.end(), [&](const std::string& l) { return l.find(what) != std::string::npos; });
  };
  int status = -1, signal = 0;
  if (out.find("[  PASSED  ] 1 test") != std::string::npos) status = 0;
  if (size_t at = out.find("Exited with exit status "); at != std::string::npos) status = std::atoi(out.c_str() + at + 24);
  if (size_t at = out.find("Terminated by signal "); at != std::string::npos) signal = std::atoi(out.c_str() + at + 21);
  const bool stopped = holds("the road stopped at line") || holds("did not end by frame");
  if (holds("Sanitizer") || holds("runtime error:"))
    run.outcome = "sanitizer";
  else if (run.timedOut)
    run.outcome = "hang";
  else if (signal)
    run.outcome = "crash", run.detail = "signal " + std::to_string(signal);
  else if (stopped)
    run.outcome = "stuck";
  else if (status == 1)
    run.outcome = named ? "clean-error" : "unnamed";
  else if (status == 0 || status == 3)
    // 3: the road went to its end and its checks differ from the clean run's
    // (a loader's "not loaded" line among them).
    run.outcome = named ? "warned"
                  : gameSpoke ? "unnamed"
                  : status == 3 || run.damage == "missing" || run.damage == "empty" ? "silent-drop"
                                                                                     : "clean";
  else
    run.outcome = "unnamed", run.detail = "status " + std::to_string(status);
  if (named && run.outcome != "warned" && run.outcome != "clean-error") run.detail += " (named)";
  if (run.outcome == "warned" && status == 3) run.detail += "the road's checks differ";
  // The game's last three new lines, then the road's first two.
  std::vector<std::string> game, road;
  for (const std::string& l : fresh) (isRoadReport(l) ? road : game).push_back(l);
  if (game.size() > 3) game.erase(game.begin(), game.end() - 3);
  if (road.size() > 2) road.resize(2);
  run.lastLines = game;
  run.lastLines.insert(run.lastLines.end(), road.begin(), road.end());
  // A killed run leaves the road test's temporary folders and files behind:
  // those the run made, by the road test's own names, go (only when killed:
  // a run still going, seen by "--again", needs its own).
  for (const std::string& s : run.timedOut ? t.scratch : std::set<std::string>()) {
    std::error_code ec;
    fs::remove_all(s, ec);
  }
}

// A copy of the clean tree in `dir` with `file` damaged: hard links but for
// the damaged file, written anew.
void makeTree(const std::string& clean, const std::string& dir, const std::string& file, const std::string& how) {
  fs::create_directories(dir);
  fs::copy(clean + "/data", dir + "/data", fs::copy_options::recursive | fs::copy_options::create_hard_links);
  const std::string path = dir + "/" + file;
  std::string bytes = readAll(path);
  fs::remove(path);
  if (damage(how, path, &bytes)) writeAll(path, bytes);
}

// Waits for one of the running runs to end (killing those past the limit);
// answers its index.
size_t reap(std::vector<Run*>& running, int timeoutSeconds) {
  for (;;) {
    for (size_t i = 0; i < running.size(); ++i) {
      int status = 0;
      if (waitpid(running[i]->pid, &status, WNOHANG) == running[i]->pid) return i;
      if (std::chrono::steady_clock::now() - running[i]->started > std::chrono::seconds(timeoutSeconds) &&
          !running[i]->timedOut) {
        running[i]->timedOut = true;
        kill(-running[i]->pid, SIGKILL);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

std::string table(const std::vector<Run>& runs, bool byDamage, const std::vector<std::string>& outcomes) {
  std::map<std::string, std::map<std::string, int>> counts;
  for (const Run& r : runs) {
    const std::string ext = lower(fs::path(r.file).extension().string());
    counts[byDamage ? r.damage : (ext.empty() ? "(none)" : ext)][r.outcome]++;
  }
  std::string out;
  char cell[64];
  std::snprintf(cell, sizeof cell, "%-10s", byDamage ? "damage" : "kind");
  out += cell;
  for (const std::string& o : outcomes) std::snprintf(cell, sizeof cell, " %11s", o.c_str()), out += cell;
  out += "\n";
  for (const auto& [row, byOutcome] : counts) {
    std::snprintf(cell, sizeof cell, "%-10s", row.c_str());
    out += cell;
    for (const std::string& o : outcomes) {
      const auto at = byOutcome.find(o);
      std::snprintf(cell, sizeof cell, " %11d", at == byOutcome.end() ? 0 : at->second);
      out += cell;
    }
    out += "\n";
  }
  return out;
}

// Prints the tables and the list of runs that are not clean, warned or
// clean-error, and writes them to <work>/report.txt.
void report(const std::vector<Run>& runs, const std::string& work);

// The command line.
struct Args {
  std::string program, source, work;  // program and work absolute, source as typed
  int jobs = 3, timeoutSeconds = 300;
  std::set<std::string> only;  // --damages
  std::string onlyText;
  std::vector<std::pair<std::string, std::set<std::string>>> reduce;
  bool again = false;
};

// A whole number from 1 up, or false.
bool positive(const char* text, int* value) {
  const char* end = text + std::strlen(text);
  const auto [at, ec] = std::from_chars(text, end, *value);
  return *text && ec == std::errc() && at == end && *value >= 1;
}

bool knownDamage(const std::string& d) {
  const auto is = [&](const char* name) { return d == name; };
  return d == "none" || std::any_of(std::begin(kBinaryDamages), std::end(kBinaryDamages), is) ||
         std::any_of(std::begin(kTextDamages), std::end(kTextDamages), is);
}

// A comma-separated list of damages into `out`; false, with what is wrong in
// `error`, when one is not a damage or there is none.
bool damageList(const std::string& list, std::set<std::string>* out, std::string* error) {
  std::istringstream in(list);
  for (std::string d; std::getline(in, d, ',');) {
    if (!knownDamage(d)) {
      *error = "\"" + d + "\" is not a damage (" + list + ")";
      return false;
    }
    out->insert(d);
  }
  if (out->empty()) *error = "no damage in \"" + list + "\"";
  return !out->empty();
}

// Reads and checks the whole command line, the work folder included, before
// anything is done; false with what is wrong in `error`.
bool parseArgs(int argc, char** argv, Args* a, std::string* error) {
  if (argc < 4) {
    *error = "a program, a source data folder and a work folder are needed";
    return false;
  }
  for (int i = 4; i < argc; ++i) {
    const std::string opt = argv[i];
    if (opt == "--again") {
      a->again = true;
      continue;
    }
    if (opt != "--jobs" && opt != "--timeout" && opt != "--only" && opt != "--reduce" && opt != "--damages") {
      *error = "unknown option \"" + opt + "\"";
      return false;
    }
    if (i + 1 >= argc) {
      *error = opt + " needs a value";
      return false;
    }
    const std::string value = argv[++i];
    if (opt == "--jobs" && !positive(value.c_str(), &a->jobs)) {
      *error = "--jobs takes a whole number from 1 up, not \"" + value + "\"";
      return false;
    }
    if (opt == "--timeout" && !positive(value.c_str(), &a->timeoutSeconds)) {
      *error = "--timeout takes a whole number of seconds from 1 up, not \"" + value + "\"";
      return false;
    }
    if (opt == "--only") {
      if (value.empty()) {
        *error = "--only needs a text";
        return false;
      }
      a->onlyText = value;
    }
    if (opt == "--damages" && !damageList(value, &a->only, error)) return false;
    if (opt == "--reduce") {
      const size_t eq = value.find('=');
      std::set<std::string> damages;
      if (eq == std::string::npos || eq == 0) {
        *error = "--reduce takes TEXT=a,b,.., not \"" + value + "\"";
        return false;
      }
      if (!damageList(value.substr(eq + 1), &damages, error)) return false;
      a->reduce.emplace_back(value.substr(0, eq), damages);
    }
  }
  if (a->again && argc != 5) {
    *error = "--again takes no other option";
    return false;
  }
  std::error_code ec;
  a->program = fs::absolute(argv[1], ec).string();
  if (ec || !fs::is_regular_file(a->program, ec) || access(a->program.c_str(), X_OK) != 0) {
    *error = std::string(argv[1]) + " is not a program";
    return false;
  }
  a->source = argv[2];
  if (!fs::is_directory(a->source, ec)) {
    *error = a->source + " is not a folder";
    return false;
  }
  // The work folder: new, or one a sweep made (and for --again, one that
  // holds a sweep's clean tree).
  a->work = fs::absolute(argv[3], ec).string();
  const fs::file_status work = fs::symlink_status(a->work, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    *error = std::string(argv[3]) + ": " + ec.message();
    return false;
  }
  const bool made = fs::is_directory(work) && fs::is_regular_file(a->work + "/" + kMarker, ec);
  if (fs::exists(work) && !made) {
    *error = std::string(argv[3]) + " exists and is not a folder a sweep made (it holds no " + kMarker +
             "): a sweep deletes its work folder, so give a new one";
    return false;
  }
  if (a->again && !(made && fs::is_directory(a->work + "/clean/data", ec))) {
    *error = std::string(argv[3]) + " holds no earlier sweep to sort anew";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  std::string argError;
  if (!parseArgs(argc, argv, &args, &argError)) {
    std::fprintf(stderr, "sweep_damage: %s\n%s", argError.c_str(), kUsage);
    return 2;
  }
  const std::string& program = args.program;
  const std::string& source = args.source;
  const std::string& work = args.work;
  const int jobs = args.jobs, timeoutSeconds = args.timeoutSeconds;
  const std::set<std::string>& only = args.only;
  const std::string& onlyText = args.onlyText;
  const auto& reduce = args.reduce;
  const std::string clean = work + "/clean";
  const auto listClean = [&] {
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(clean + "/data"))
      if (e.is_regular_file()) g_cleanFiles.insert(lower(fs::relative(e.path(), clean).string()));
  };
  if (args.again) {
    // The runs of the earlier sweep, in the order they were made.
    const Trace cleanTrace = readTrace(clean + "/trace.txt", clean);
    const std::set<std::string> baseline(cleanTrace.stderrLines.begin(), cleanTrace.stderrLines.end());
    listClean();
    std::vector<Run> runs;
    for (int n = 0; fs::exists(work + "/run" + std::to_string(n) + "/run.txt"); ++n) {
      Run r;
      r.dir = work + "/run" + std::to_string(n);
      // "<file> <damage>": the file's path may hold spaces, the damage none.
      std::string line = readAll(r.dir + "/run.txt");
      line = line.substr(0, line.find('\n'));
      r.file = line.substr(0, line.rfind(' '));
      r.damage = line.substr(line.rfind(' ') + 1);
      classify(r, r.dir, baseline);
      runs.push_back(r);
    }
    report(runs, work);
    return 0;
  }
  // A folder an earlier sweep made goes whole; the new one is marked first.
  std::error_code ec;
  fs::remove_all(work, ec);
  if (ec || !fs::create_directories(work, ec)) {
    std::fprintf(stderr, "sweep_damage: cannot make %s: %s\n", argv[3], ec.message().c_str());
    return 1;
  }
  writeAll(work + "/" + kMarker, "A damage sweep's work folder: the next sweep into it deletes it.\n");
  std::string error;
  if (!DEMO_writeData(source, clean + "/data", &error)) {
    std::fprintf(stderr, "sweep_damage: %s\n", error.c_str());
    return 1;
  }

  listClean();
  // The clean run: the files swept and the baseline of stderr.
  Run cleanRun;
  cleanRun.dir = clean;
  start(cleanRun, program);
  std::vector<Run*> one = {&cleanRun};
  reap(one, timeoutSeconds);
  const double cleanSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - cleanRun.started).count();
  const Trace cleanTrace = readTrace(clean + "/trace.txt", clean);
  const std::set<std::string> baseline(cleanTrace.stderrLines.begin(), cleanTrace.stderrLines.end());
  if (readAll(clean + "/out.txt").find("[  PASSED  ] 1 test") == std::string::npos) {
    std::fprintf(stderr, "sweep_damage: the clean road run fails (see %s/out.txt)\n", clean.c_str());
    return 1;
  }
  std::printf("clean run: %.0f s, %zu files of the tree opened, %zu stderr lines\n", cleanSeconds,
              cleanTrace.opened.size(), baseline.size());
  std::fflush(stdout);

  std::vector<Run> runs;
  for (const std::string& file : cleanTrace.opened) {
    if (!onlyText.empty() && file.find(onlyText) == std::string::npos) continue;
    const bool text = isText(readAll(clean + "/" + file));
    std::vector<const char*> damages = text ? std::vector<const char*>(std::begin(kTextDamages), std::end(kTextDamages))
                                            : std::vector<const char*>(std::begin(kBinaryDamages), std::end(kBinaryDamages));
    damages.push_back("none");  // only when asked for: a control run
    for (const char* d : damages) {
      if (std::strcmp(d, "none") == 0 && !only.count(d)) continue;
      if (!only.empty() && !only.count(d)) continue;
      const auto rule = std::find_if(reduce.begin(), reduce.end(),
                                     [&](const auto& r) { return file.find(r.first) != std::string::npos; });
      if (rule != reduce.end() && !rule->second.count(d)) continue;
      Run r;
      r.file = file;
      r.damage = d;
      runs.push_back(r);
    }
  }
  std::printf("%zu runs, %d at once, %d s each at most\n", runs.size(), jobs, timeoutSeconds);
  std::fflush(stdout);

  std::vector<Run*> running;
  size_t next = 0, done = 0;
  while (done < runs.size()) {
    while (next < runs.size() && running.size() < static_cast<size_t>(jobs)) {
      Run& r = runs[next];
      r.dir = work + "/run" + std::to_string(next++);
      makeTree(clean, r.dir, r.file, r.damage);
      start(r, program);
      running.push_back(&r);
    }
    const size_t i = reap(running, timeoutSeconds);
    Run& r = *running[i];
    running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    classify(r, r.dir, baseline);
    std::printf("[%zu/%zu] %-12s %-9s %s %s\n", ++done, runs.size(), r.outcome.c_str(), r.damage.c_str(),
                r.file.c_str(), r.detail.c_str());
    std::fflush(stdout);
    std::error_code ec;
    fs::remove_all(r.dir + "/data", ec);
  }

  report(runs, work);
  return 0;
}

namespace {

void report(const std::vector<Run>& runs, const std::string& work) {
  const std::vector<std::string> outcomes = {"clean",       "warned", "clean-error", "silent-drop", "unnamed",
                                             "stuck",       "hang",   "crash",       "sanitizer"};
  std::string report = "By damage:\n" + table(runs, true, outcomes) + "\nBy file kind:\n" +
                       table(runs, false, outcomes) + "\nRuns that are not clean, warned or clean-error:\n";
  for (const Run& r : runs) {
    if (r.outcome == "clean" || r.outcome == "warned" || r.outcome == "clean-error") continue;
    report += r.file + "  " + r.damage + "  " + r.outcome + (r.detail.empty() ? "" : " " + r.detail) + "\n";
    for (const std::string& l : r.lastLines) report += "    | " + l.substr(0, 300) + "\n";
  }
  std::fputs(report.c_str(), stdout);
  writeAll(work + "/report.txt", report);
}

}  // namespace
