#include "CMCollectable.h"

#include "RWFactory.h"

namespace {

// Adds the creator to the collectable factory at program start and removes it at the end.
struct CMCollectableRegistration {
    CMCollectableRegistration() {
        getRWFactory()->addFunction(rwCreateCMCollectable, CMCollectable::kClassId,
                                    "CMCollectable");
    }
    ~CMCollectableRegistration() {
        getRWFactory()->removeFunction(CMCollectable::kClassId);
        getRWFactory()->removeFunction("CMCollectable");
    }
};

const CMCollectableRegistration registration;

}  // namespace

RWCollectable* CMCollectable::newSpecies() const {
    return new CMCollectable;
}

RWCollectable* CMCollectable::copy() const {
    return new CMCollectable(*this);
}

RWClassID CMCollectable::isA() const {
    return kClassId;
}

RWCollectable* rwCreateCMCollectable() {
    return new CMCollectable;
}
