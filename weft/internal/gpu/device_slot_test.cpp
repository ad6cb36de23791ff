// The shared device slot: counted leases, replacement of lost devices, and
// the return from software to hardware.
#include "weft/internal/gpu/device_slot.h"

#include <gtest/gtest.h>

#include <vector>

namespace weft::gpu {
namespace {

// A fake maker: it records the hardwareOnly flag of each call and fails every call when anyWorks
// is false. When hardwareWorks is false, it refuses hardware-only calls and returns a software
// device for the rest.
struct maker {
  std::vector<bool> hardwareOnlyAsks;
  bool hardwareWorks = true;
  bool anyWorks = true;
  deviceSlot::Create fn() {
    return [this](bool hardwareOnly) -> base::Result<std::shared_ptr<sharedDevice>> {
      hardwareOnlyAsks.push_back(hardwareOnly);
      if (!anyWorks) return base::Fail("d3d11: cannot create a device: 0x80004005");
      auto d = std::make_shared<sharedDevice>();
      if (!hardwareWorks) {
        if (hardwareOnly) return base::Fail("no hardware");
        d->Software = true;
      }
      return d;
    };
  }
};

TEST(DeviceSlotTest, LeasesShareOneDeviceUntilTheLastRelease) {
  maker m;
  deviceSlot slot(m.fn());
  auto a = slot.Acquire();
  auto b = slot.Acquire();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  // One creation serves both leases, because the second Acquire reuses the held device.
  EXPECT_EQ(m.hardwareOnlyAsks.size(), 1u);
  slot.Release(*a);
  EXPECT_EQ(slot.Held(), *b);
  slot.Release(*b);
  EXPECT_EQ(slot.Held(), nullptr);
}

TEST(DeviceSlotTest, ALostDeviceIsReplacedAndLivesOnForItsLeases) {
  maker m;
  deviceSlot slot(m.fn());
  auto old = *slot.Acquire();
  // An invalid mark makes the next Acquire drop the device from the slot and create another.
  old->Invalid = true;
  auto fresh = *slot.Acquire();
  EXPECT_NE(old, fresh);
  EXPECT_EQ(slot.Held(), fresh);
  // Releasing the old lease leaves the new device in the slot.
  slot.Release(old);
  EXPECT_EQ(slot.Held(), fresh);
}

TEST(DeviceSlotTest, SoftwareTriesHardwareAgainAndKeepsSoftwareWhenThatFails) {
  maker m;
  m.hardwareWorks = false;
  deviceSlot slot(m.fn());
  auto soft = *slot.Acquire();
  EXPECT_TRUE(soft->Software);
  auto again = *slot.Acquire();
  EXPECT_EQ(again, soft);
  // The second Acquire asked again for hardware only. That failed and the software device stayed,
  // so there are two asks in all.
  ASSERT_EQ(m.hardwareOnlyAsks.size(), 2u);
  EXPECT_TRUE(m.hardwareOnlyAsks[1]);
  m.hardwareWorks = true;
  // Now the hardware-only retry succeeds, and the new device takes the slot.
  auto hard = *slot.Acquire();
  EXPECT_FALSE(hard->Software);
  EXPECT_EQ(slot.Held(), hard);
}

TEST(DeviceSlotTest, CreationFailureIsReported) {
  maker m;
  m.anyWorks = false;
  deviceSlot slot(m.fn());
  auto r = slot.Acquire();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "d3d11: cannot create a device: 0x80004005");
  // A failed creation leaves the slot empty.
  EXPECT_EQ(slot.Held(), nullptr);
}

}  // namespace
}  // namespace weft::gpu
