namespace VorazovEzorire
{
    // Wheel base models, with the native library's names and values.
    public enum M_FS_WHEELTYPE : int
    {
        FS_WHEELTYPE_UNINITIALIZED = 0,
        FS_WHEELTYPE_UNKNOWN = 1,
        FS_WHEELTYPE_PWC = 2,
        FS_WHEELTYPE_PWGT3RS = 3,
        FS_WHEELTYPE_PWTS = 4,
        FS_WHEELTYPE_PWGT2 = 5,
        FS_WHEELTYPE_PWGT3RSV2 = 6,
        FS_WHEELTYPE_CSRE = 7,
        FS_WHEELTYPE_ZAV = 8,
        FS_WHEELTYPE_DUD = 9,
        FS_WHEELTYPE_CSWV2 = 10,
        FS_WHEELTYPE_CSLE = 11,
        FS_WHEELTYPE_CSLEPS4 = 12,
        FS_WHEELTYPE_CSWV25 = 13,
        FS_WHEELTYPE_DD10 = 14,
        FS_WHEELTYPE_DD20 = 15,
        FS_WHEELTYPE_DD10_PS4 = 16,
        FS_WHEELTYPE_DDCSL = 17,
        FS_WHEELTYPE_GTDDPR0 = 18,
        FS_WHEELTYPE_GENERIC = 19,
        FS_WHEELTYPE_MAX = 20,
    }
}
