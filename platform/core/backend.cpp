// The backend registry: the one backend the core talks to (backend.h).
#include "backend.h"

#include <cstdio>
#include <cstdlib>

namespace layer {
namespace {

Backend* gBackend = nullptr;

} // namespace

Backend::~Backend() {
    if (gBackend == this) {
        gBackend = nullptr;
    }
}

void UseBackend(Backend* backend) {
    gBackend = backend;
}

Backend* CurrentBackend() {
    return gBackend;
}

// Declared in user/internal.h: the core's own calls need a backend.
Backend& TheBackend() {
    if (!gBackend) {
        std::fprintf(stderr, "layer: no backend installed (call layer::UseBackend first)\n");
        std::abort();
    }
    return *gBackend;
}

} // namespace layer
