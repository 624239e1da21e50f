// The program hands itself to the framework's launcher, which owns the process from here on.
#include "views/app.h"

int main(int argc, char** argv) {
  return vorn_ui::launch::run_or_exit(db_client::launch_description(), argc, argv);
}
