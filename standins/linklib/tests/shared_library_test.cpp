// What a kernel in another language loads: every call of the interface.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(SharedLibrary, ExportsEveryCallOfTheInterface) {
  // RTLD_NOW resolves function symbols during the load, so an unresolved one fails here with a
  // message instead of at a later call. RTLD_LOCAL keeps the library's names out of the global
  // scope.
  void *lib = dlopen(QELMLINK_SHARED, RTLD_NOW | RTLD_LOCAL);
  // Fatal, because the lookups below need a real handle, whereas a missing name only fails its own
  // expectation, so one run lists them all.
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char *name :
       {"MLInitialize", "MLDeinitialize", "MLOpenArgcArgv", "MLClose", "MLActivate", "MLConnect", "MLError",
        "MLClearError", "MLErrorMessage", "MLNewPacket", "MLNextPacket", "MLEndPacket", "MLFlush", "MLReady",
        "MLGetNext", "MLGetType", "MLPutFunction", "MLPutString", "MLPutSymbol", "MLPutInteger", "MLPutReal",
        "MLGetString", "MLGetSymbol", "MLGetInteger", "MLGetReal", "MLGetFunction", "MLReleaseString", "MLPutMessage",
        "MLMessageReady", "MLGetMessage", "MLCreateYieldFunction", "MLSetYieldFunction", "MLDestroyYieldFunction",
        "qelmlink_fd", "qelmlink_child_pid", "qelmlink_set_timeouts"})
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  dlclose(lib);
}

}  // namespace
