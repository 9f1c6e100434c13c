namespace VorazovEzorire
{
    // Steering wheel models, with the native library's names and values.
    // 23 has no member: the native side reports it for one steering wheel
    // and it arrives as it is, an unnamed value. MAX is not the largest.
    public enum M_FS_WHEEL_SWTYPE : int
    {
        FS_WHEEL_SWTYPE_UNINITIALIZED = 0,
        FS_WHEEL_SWTYPE_UNKNOWN = 1,
        FS_WHEEL_SWTYPE_CSSWBMW = 2,
        FS_WHEEL_SWTYPE_CSSWFORM = 3,
        FS_WHEEL_SWTYPE_CSSWPORSCHE = 4,
        FS_WHEEL_SWTYPE_CSSWUH = 5,
        FS_WHEEL_SWTYPE_CSSWUHX = 6,
        FS_WHEEL_SWTYPE_CSLESWP1X = 7,
        FS_WHEEL_SWTYPE_CSLESWP1PS4 = 8,
        FS_WHEEL_SWTYPE_CSLESWMCL = 9,
        FS_WHEEL_SWTYPE_CSSWFORMV2 = 10,
        FS_WHEEL_SWTYPE_CSLESWMCLV2 = 11,
        FS_WHEEL_SWTYPE_PHUB = 12,
        FS_WHEEL_SWTYPE_GTSWPRO = 13,
        FS_WHEEL_SWTYPE_CSLSWUH = 14,
        FS_WHEEL_SWTYPE_CSLESWWRC = 15,
        FS_WHEEL_SWTYPE_CSSWBMWV2 = 16,
        FS_WHEEL_SWTYPE_CSSWRS = 17,
        FS_WHEEL_SWTYPE_CSUHV2 = 18,
        FS_WHEEL_SWTYPE_CSSWF1ESV2 = 19,
        FS_WHEEL_SWTYPE_PSWBMW = 20,
        FS_WHEEL_SWTYPE_BENTLEY = 21,
        FS_WHEEL_SWTYPE_GTSWX = 22,
        FS_WHEEL_SWTYPE_CSLUHUBV2 = 24,
        FS_WHEEL_SWTYPE_PBME = 901,
        FS_WHEEL_SWTYPE_PBMR = 902,
        FS_WHEEL_SWTYPE_MAX = 26,
    }
}
