// The program file: a windowed program that reads no argument, environment variable or file of its own.
#include "main/entry.hpp"

int main() {
  return orvelle::entry::start_routine([] { orvelle::entry::shell_main(); });
}
