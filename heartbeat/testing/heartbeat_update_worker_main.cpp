// heartbeat_update_worker DATA_FOLDER AGENT: a writer process for the tests of writers in
// several processes (Windows build; the native tests fork instead). Serves the commands on
// standard input; see ServeUpdateRounds.

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "heartbeat/testing/heartbeat_update_worker.h"
#include "platform/app_data_dir.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: heartbeat_update_worker DATA_FOLDER AGENT\n");
    return 2;
  }
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  cairn::SetLocalAppDataFolderForTesting(argv[1]);
  return cairn::heartbeat::testing::ServeUpdateRounds(stdin, stdout, argv[2]);
}
