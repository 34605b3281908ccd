# Installs the Debian packages the build needs when any is missing.
# Sourced by run.sh and test.sh. strace: the damage sweep
# (tools/cmd/sweep_damage.cpp) runs each road under it, and so does the test
# of its command line that every test build runs.
ember_deps() {
  local pkgs="cmake ninja-build g++ lld pkg-config libgtest-dev libgmock-dev libbenchmark-dev liblua5.1-0-dev libsdl2-dev libgl-dev libegl1 libegl-mesa0 libgl1-mesa-dri libgl1 libglx-mesa0 libstb-dev libavformat-dev libavcodec-dev libswscale-dev libswresample-dev strace $*"
  local missing=""
  for p in $pkgs; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
  done
  if [ -n "$missing" ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq $missing
  fi
}

# The fuzz build's compiler and the libFuzzer runtime, besides the usual
# packages: needed by ./test.sh --fuzz only.
ember_fuzz_deps() {
  ember_deps clang libclang-rt-dev
}
