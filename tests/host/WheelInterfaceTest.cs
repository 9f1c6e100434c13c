// WheelInterface against simulated rigs: which device it keeps, what it
// gives back, and what it reports.
using System;
using NUnit.Framework;

namespace VorazovEzorire.Tests
{
    [TestFixture]
    public class WheelInterfaceTest
    {
        private WheelInterface wheel;

        [SetUp]
        public void SetUp()
        {
            wheel = new WheelInterface();
        }

        [TearDown]
        public void TearDown()
        {
            wheel.Release();
        }

        private static void AssertNotDetected(DeviceInfo info)
        {
            Assert.IsFalse(info.Detected);
            Assert.AreEqual(0, info.ProductId);
            Assert.AreEqual((M_FS_WHEEL_SWTYPE)0, info.SteeringWheelType);
        }

        // Built (its collections were opened) and given back (none open).
        private static void AssertBuiltAndReleased(int device)
        {
            Assert.That(SimulatedRig.Opens(device), Is.GreaterThan(0), "device {0} built", device);
            Assert.AreEqual(0, SimulatedRig.HandlesOpen(device), "device {0} released", device);
        }

        [Test]
        public void NoDevicesConnectsNothing()
        {
            SimulatedRig.Install();
            Assert.IsFalse(wheel.Connect(0));
            AssertNotDetected(wheel.GetDeviceInfo());
            Assert.AreEqual(0, SimulatedRig.DevicesHeld());
        }

        [Test]
        public void PedalsBeforeTheBaseAreBuiltAndReleased()
        {
            SimulatedRig.Install(SimulatedRig.Pedals(0x6205), SimulatedRig.WheelBase(0x0006));

            Assert.IsTrue(wheel.Connect(0));

            AssertBuiltAndReleased(0);
            Assert.That(SimulatedRig.HandlesOpen(1), Is.GreaterThan(0), "the base is kept open");
            Assert.AreEqual(1, SimulatedRig.DevicesHeld());
            DeviceInfo info = wheel.GetDeviceInfo();
            Assert.IsTrue(info.Detected);
            Assert.AreEqual(0x0006, info.ProductId);
            Assert.AreEqual(M_FS_WHEEL_SWTYPE.FS_WHEEL_SWTYPE_PSWBMW, info.SteeringWheelType);
        }

        // Bases 0x0006 and 0x0E03 in that order, pedals after them.
        [TestCase(0x0E03, 1)]
        [TestCase(0, 0)]
        [TestCase(0x0006, 0)]
        [TestCase(0x6205, -1)]  // pedals are never kept
        [TestCase(0x1234, -1)]
        public void KeepsTheFirstBaseWithTheProductId(int pid, int kept)
        {
            SimulatedRig.Install(SimulatedRig.WheelBase(0x0006), SimulatedRig.WheelBase(0x0E03),
                                 SimulatedRig.Pedals(0x6205));

            Assert.AreEqual(kept >= 0, wheel.Connect(pid));

            int[] productIds = { 0x0006, 0x0E03, 0x6205 };
            DeviceInfo info = wheel.GetDeviceInfo();
            Assert.AreEqual(kept >= 0, info.Detected);
            Assert.AreEqual(kept >= 0 ? productIds[kept] : 0, info.ProductId);
            int last = kept >= 0 ? kept : productIds.Length;
            for (int device = 0; device < last; ++device)
                AssertBuiltAndReleased(device);
            for (int device = last + 1; device < productIds.Length; ++device)
                Assert.AreEqual(0, SimulatedRig.Opens(device), "device {0} not built", device);
            Assert.AreEqual(kept >= 0 ? 1 : 0, SimulatedRig.DevicesHeld());
        }

        // The base type is compared signed: below 13 qualifies.
        [TestCase(0, true)]
        [TestCase(12, true)]
        [TestCase(-1, true)]
        [TestCase(13, false)]
        [TestCase(14, false)]
        [TestCase(500, false)]
        public void KeepsOnlyBaseTypesBelow13(int baseType, bool keep)
        {
            SimulatedRig.Install(SimulatedRig.WheelBase(0x0006, baseType, 20));

            Assert.AreEqual(keep, wheel.Connect(0));
            Assert.AreEqual(keep, wheel.Connect(0x0006), "not even by its product id");
            Assert.AreEqual(keep, wheel.GetDeviceInfo().Detected);
            Assert.AreEqual(keep ? 1 : 0, SimulatedRig.DevicesHeld());
        }

        [Test]
        public void PassesOverABaseTypeOf13ToTheNextBase()
        {
            SimulatedRig.Install(SimulatedRig.WheelBase(0x0006, 13, 20),
                                 SimulatedRig.WheelBase(0x0E03, 0, 20));

            Assert.IsTrue(wheel.Connect(0));

            Assert.AreEqual(0x0E03, wheel.GetDeviceInfo().ProductId);
            AssertBuiltAndReleased(0);
        }

        [Test]
        public void ConnectTwiceHoldsOnlyTheSecondResult()
        {
            SimulatedRig.Install(SimulatedRig.WheelBase(0x0006), SimulatedRig.WheelBase(0x0E03));
            Assert.IsTrue(wheel.Connect(0x0E03));
            Assert.That(SimulatedRig.HandlesOpen(1), Is.GreaterThan(0));

            Assert.IsTrue(wheel.Connect(0x0006));

            Assert.AreEqual(0x0006, wheel.GetDeviceInfo().ProductId);
            Assert.AreEqual(0, SimulatedRig.HandlesOpen(1), "the first result is released");
            Assert.AreEqual(1, SimulatedRig.DevicesHeld());

            // The same base again: a new object in place of the old one.
            int handlesOfOne = SimulatedRig.HandlesOpen(0);
            Assert.IsTrue(wheel.Connect(0x0006));
            Assert.AreEqual(1, SimulatedRig.DevicesHeld());
            Assert.AreEqual(handlesOfOne, SimulatedRig.HandlesOpen(0));
        }

        [Test]
        public void ConnectFindingNothingReleasesWhatWasHeld()
        {
            SimulatedRig.Install(SimulatedRig.WheelBase(0x0006));
            Assert.IsTrue(wheel.Connect(0));

            Assert.IsFalse(wheel.Connect(0x0E03));

            AssertNotDetected(wheel.GetDeviceInfo());
            AssertBuiltAndReleased(0);
            Assert.AreEqual(0, SimulatedRig.DevicesHeld());
        }

        [Test]
        public void ReleaseTwiceDoesNothingTheSecondTime()
        {
            SimulatedRig.Install(SimulatedRig.WheelBase(0x0006));
            Assert.IsTrue(wheel.Connect(0));

            wheel.Release();
            AssertBuiltAndReleased(0);
            Assert.AreEqual(0, SimulatedRig.DevicesHeld());
            wheel.Release();

            AssertNotDetected(wheel.GetDeviceInfo());
            Assert.AreEqual(0, SimulatedRig.DevicesHeld());
            new WheelInterface().Release();
        }

        [Test]
        public void UnnamedSteeringWheel23ArrivesAsTheNumber()
        {
            // Rim code 24 is the steering wheel that converts to 23.
            SimulatedRig.Install(SimulatedRig.WheelBase(0x0006, 0, 24));
            Assert.IsTrue(wheel.Connect(0));

            M_FS_WHEEL_SWTYPE type = wheel.GetDeviceInfo().SteeringWheelType;

            Assert.AreEqual(23, (int)type);
            Assert.IsFalse(Enum.IsDefined(typeof(M_FS_WHEEL_SWTYPE), type));
        }
    }
}
