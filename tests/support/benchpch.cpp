// Holds the benchmarks' precompiled header (tests/CMakeLists.txt); no code of its own.
