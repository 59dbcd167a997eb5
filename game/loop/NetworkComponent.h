#pragma once
// CNetworkComponent: the network test console, one of the four components
// (kNetworkComponent). Declared here with what start-up and the entry
// console reach; until it lands its Enter refuses (0), which ends the
// component loop.
#include "library/Component.h"

class CNetworkComponent : public CComponent {
public:
    int Init() override { return 1; }
    void Shutdown() override {}
    // 0: nothing to run yet.
    int Enter() override;
    void Leave() override {}
    CComponent* Run() override { return nullptr; }
};
