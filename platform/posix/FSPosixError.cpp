/*
 * Folds errno values into fewer system error codes with a single switch. Several causes share one
 * answer, so the errno cannot be told from the result: EMFILE and ENFILE both give 4.
 */
#include "FSPosixError.h"

#include <cerrno>

uint32_t FSPosixErrorFromErrno(int Error) {
  switch (Error) {
    case 0:
      return FS_SYS_ERROR_SUCCESS;
    case ENOENT:
      return FS_SYS_ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return FS_SYS_ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return FS_SYS_ERROR_ACCESS_DENIED;
    case EBADF:
      return FS_SYS_ERROR_INVALID_HANDLE;
    case ENOMEM:
    case ENOBUFS:
      return FS_SYS_ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE:
      return FS_POSIX_ERROR_TOO_MANY_OPEN_FILES;
    case EINVAL:
    case EFAULT:
      return FS_SYS_ERROR_INVALID_PARAMETER;
    case ENODEV:
    case ENXIO:
      return FS_SYS_ERROR_DEVICE_NOT_CONNECTED;
    case EBUSY:
      return FS_SYS_ERROR_SHARING_VIOLATION;
    case ENOTTY:
    case ENOSYS:
    case EOPNOTSUPP:
#if EOPNOTSUPP != ENOTSUP
    // Linux gives both names one number, and two equal case labels would not compile.
    case ENOTSUP:
#endif
      return FS_SYS_ERROR_NOT_SUPPORTED;
    case ECANCELED:
      return FS_SYS_ERROR_OPERATION_ABORTED;
    default:
      return FS_SYS_ERROR_GEN_FAILURE;
  }
}
