// The public surface of Quorvel.VorazovEzorire, pinned by reflection: the
// assembly, its public types, their members with their types, and every
// enumeration member with its value. A host compiled against it relies on
// each of these.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;
using NUnit.Framework;

namespace VorazovEzorire.Tests
{
    [TestFixture]
    public class SurfaceTest
    {
        private const BindingFlags Declared = BindingFlags.DeclaredOnly | BindingFlags.Public |
                                              BindingFlags.NonPublic | BindingFlags.Instance |
                                              BindingFlags.Static;

        private static readonly Assembly Surface = typeof(WheelInterface).Assembly;

        private static string[] PublicMembersOf(Type type)
        {
            return type.GetMembers(Declared)
                .Where(m => IsPublic(m))
                .Select(m => m.MemberType + " " + Describe(m))
                .OrderBy(s => s, StringComparer.Ordinal)
                .ToArray();
        }

        private static bool IsPublic(MemberInfo member)
        {
            FieldInfo field = member as FieldInfo;
            if (field != null) return field.IsPublic;
            MethodBase method = member as MethodBase;
            if (method != null) return method.IsPublic;
            PropertyInfo property = member as PropertyInfo;
            if (property != null) return property.GetAccessors(false).Length > 0;
            EventInfo eventInfo = member as EventInfo;
            if (eventInfo != null) return eventInfo.GetAddMethod(false) != null;
            Type nested = member as Type;
            return nested != null && nested.IsNestedPublic;
        }

        private static string Describe(MemberInfo member)
        {
            FieldInfo field = member as FieldInfo;
            if (field != null)
                return (field.IsStatic ? "static " : "") + field.FieldType.FullName + " " + field.Name;
            MethodBase method = member as MethodBase;
            if (method != null)
            {
                string parameters = string.Join(", ", method.GetParameters()
                    .Select(p => p.ParameterType.FullName).ToArray());
                MethodInfo info = method as MethodInfo;
                string result = info != null ? info.ReturnType.FullName + " " : "";
                return (method.IsStatic ? "static " : "") + result + method.Name + "(" + parameters + ")";
            }
            return member.Name;
        }

        [Test]
        public void AssemblyAndPublicTypes()
        {
            Assert.AreEqual("Quorvel.VorazovEzorire", Surface.GetName().Name);
            string[] types = Surface.GetExportedTypes().Select(t => t.FullName)
                .OrderBy(s => s, StringComparer.Ordinal).ToArray();
            CollectionAssert.AreEqual(new[] {
                "VorazovEzorire.DeviceInfo",
                "VorazovEzorire.M_FS_WHEELTYPE",
                "VorazovEzorire.M_FS_WHEEL_SWTYPE",
                "VorazovEzorire.WheelInterface",
            }, types);
            Assert.IsTrue(typeof(WheelInterface).IsClass && !typeof(WheelInterface).IsAbstract);
            Assert.IsTrue(typeof(DeviceInfo).IsClass && !typeof(DeviceInfo).IsAbstract);
        }

        [Test]
        public void WheelInterfaceMembers()
        {
            CollectionAssert.AreEqual(new[] {
                "Constructor .ctor()",
                "Method System.Boolean Connect(System.Int32)",
                "Method System.Void Release()",
                "Method VorazovEzorire.DeviceInfo GetDeviceInfo()",
            }.OrderBy(s => s, StringComparer.Ordinal).ToArray(),
                PublicMembersOf(typeof(WheelInterface)));

            // One field of state, the native device pointer; no finalizer.
            FieldInfo[] fields = typeof(WheelInterface).GetFields(Declared);
            Assert.AreEqual(1, fields.Length);
            Assert.AreEqual("deviceWheel", fields[0].Name);
            Assert.AreEqual(typeof(IntPtr), fields[0].FieldType);
            Assert.IsTrue(fields[0].IsPrivate && !fields[0].IsStatic);
            Assert.IsNull(typeof(WheelInterface).GetMethod("Finalize", Declared));
        }

        [Test]
        public void DeviceInfoMembersAndDefaults()
        {
            CollectionAssert.AreEqual(new[] {
                "Constructor .ctor()",
                "Field System.Boolean Detected",
                "Field System.UInt16 ProductId",
                "Field VorazovEzorire.M_FS_WHEEL_SWTYPE SteeringWheelType",
            }.OrderBy(s => s, StringComparer.Ordinal).ToArray(),
                PublicMembersOf(typeof(DeviceInfo)));

            DeviceInfo info = new DeviceInfo();
            Assert.IsFalse(info.Detected);
            Assert.AreEqual(0, info.ProductId);
            Assert.AreEqual(0, (int)info.SteeringWheelType);
        }

        private static readonly object[] WheelTypes = {
            "FS_WHEELTYPE_UNINITIALIZED", 0, "FS_WHEELTYPE_UNKNOWN", 1, "FS_WHEELTYPE_PWC", 2,
            "FS_WHEELTYPE_PWGT3RS", 3, "FS_WHEELTYPE_PWTS", 4, "FS_WHEELTYPE_PWGT2", 5,
            "FS_WHEELTYPE_PWGT3RSV2", 6, "FS_WHEELTYPE_CSRE", 7, "FS_WHEELTYPE_ZAV", 8,
            "FS_WHEELTYPE_DUD", 9, "FS_WHEELTYPE_CSWV2", 10, "FS_WHEELTYPE_CSLE", 11,
            "FS_WHEELTYPE_CSLEPS4", 12, "FS_WHEELTYPE_CSWV25", 13, "FS_WHEELTYPE_DD10", 14,
            "FS_WHEELTYPE_DD20", 15, "FS_WHEELTYPE_DD10_PS4", 16, "FS_WHEELTYPE_DDCSL", 17,
            "FS_WHEELTYPE_GTDDPR0", 18, "FS_WHEELTYPE_GENERIC", 19, "FS_WHEELTYPE_MAX", 20,
        };

        private static readonly object[] SteeringWheelTypes = {
            "FS_WHEEL_SWTYPE_UNINITIALIZED", 0, "FS_WHEEL_SWTYPE_UNKNOWN", 1,
            "FS_WHEEL_SWTYPE_CSSWBMW", 2, "FS_WHEEL_SWTYPE_CSSWFORM", 3,
            "FS_WHEEL_SWTYPE_CSSWPORSCHE", 4, "FS_WHEEL_SWTYPE_CSSWUH", 5,
            "FS_WHEEL_SWTYPE_CSSWUHX", 6, "FS_WHEEL_SWTYPE_CSLESWP1X", 7,
            "FS_WHEEL_SWTYPE_CSLESWP1PS4", 8, "FS_WHEEL_SWTYPE_CSLESWMCL", 9,
            "FS_WHEEL_SWTYPE_CSSWFORMV2", 10, "FS_WHEEL_SWTYPE_CSLESWMCLV2", 11,
            "FS_WHEEL_SWTYPE_PHUB", 12, "FS_WHEEL_SWTYPE_GTSWPRO", 13,
            "FS_WHEEL_SWTYPE_CSLSWUH", 14, "FS_WHEEL_SWTYPE_CSLESWWRC", 15,
            "FS_WHEEL_SWTYPE_CSSWBMWV2", 16, "FS_WHEEL_SWTYPE_CSSWRS", 17,
            "FS_WHEEL_SWTYPE_CSUHV2", 18, "FS_WHEEL_SWTYPE_CSSWF1ESV2", 19,
            "FS_WHEEL_SWTYPE_PSWBMW", 20, "FS_WHEEL_SWTYPE_BENTLEY", 21,
            "FS_WHEEL_SWTYPE_GTSWX", 22, "FS_WHEEL_SWTYPE_CSLUHUBV2", 24,
            "FS_WHEEL_SWTYPE_PBME", 901, "FS_WHEEL_SWTYPE_PBMR", 902,
            "FS_WHEEL_SWTYPE_MAX", 26,
        };

        private static void AssertEnumeration(Type type, object[] expected)
        {
            Assert.IsTrue(type.IsEnum);
            Assert.AreEqual(typeof(int), Enum.GetUnderlyingType(type));
            Assert.IsFalse(type.IsDefined(typeof(FlagsAttribute), false));
            var want = new List<string>();
            for (int i = 0; i < expected.Length; i += 2)
                want.Add(expected[i] + " = " + expected[i + 1]);
            var have = type.GetFields(BindingFlags.Public | BindingFlags.Static)
                .Select(f => f.Name + " = " + (int)f.GetRawConstantValue()).ToList();
            CollectionAssert.AreEquivalent(want, have);
        }

        [Test]
        public void WheelTypeMembersAndValues()
        {
            AssertEnumeration(typeof(M_FS_WHEELTYPE), WheelTypes);
        }

        [Test]
        public void SteeringWheelTypeMembersAndValues()
        {
            AssertEnumeration(typeof(M_FS_WHEEL_SWTYPE), SteeringWheelTypes);
            Assert.IsFalse(Enum.IsDefined(typeof(M_FS_WHEEL_SWTYPE), 23));
        }
    }
}
