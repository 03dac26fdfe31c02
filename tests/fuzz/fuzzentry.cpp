// One fuzz target for libFuzzer: KESTROVA_FUZZ_TARGET names which (fuzztargets.h).
#include "fuzztargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzTargets::Target target =
        *FuzzTargets::targetNamed(QStringLiteral(KESTROVA_FUZZ_TARGET));
    FuzzTargets::run(target, data, size);
    return 0;
}
