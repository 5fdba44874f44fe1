#include "configurator/simulation/sim_dali1_colour_gear.h"
#include "configurator/simulation/sim_dali24_device.h"
#include "configurator/simulation/sim_dali2_colour_gear.h"
#include "configurator/simulation/sim_dali2_dimmer.h"
#include "configurator/simulation/sim_dali2_gear.h"
#include "configurator/simulation/sim_zera_socket.h"
#include "platform/archive/archive_object.h"

void register_simulation_classes(platform::archive_class_registry& registry)
{
    for (const platform::CRuntimeClass* cls :
         {&BaseSimulatedDevice::runtime_class, &SimDALIBallast::runtime_class, &SimTavrishBallastDevice::runtime_class,
          &SimDALICWWW::runtime_class, &SimDALIRGB::runtime_class,
          &SimDALI2Gear::runtime_class, &SimMultiDT8Gear::runtime_class, &sim_dt8_to_dt6_device::runtime_class,
          &SimDALI2Dimmer::runtime_class, &SimCompositeDALI2Dimmer::runtime_class,
          &SimZeraDALISocket::runtime_class, &SimCompositeZeraDALISocket::runtime_class, &SimDALI24BitDevice::runtime_class,
          &SimTavrishDALI24_ControlDevice::runtime_class})
        registry.add(*cls);
}
