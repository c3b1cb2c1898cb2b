// How many processors this process may keep busy: the number the image engine sizes its thread
// pool by. A machine's processor count is the wrong measure wherever the process is confined:
// under taskset or a container's cpuset its affinity mask allows fewer processors, and a cgroup
// CPU quota (docker --cpus, systemd CPUQuota) gives it the time of fewer processors than it may
// run on. Threads beyond either only take turns and make every operation slower.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The processors of the affinity mask, bounded by the CPU quota of the process's cgroup
// (rounded up), at least 1. Where neither can be read: the toolkit's ideal thread count.
int usableProcessorCount();

// The processors the affinity mask allows (0 when it cannot be read).
int affinityProcessorCount();

// The CPU quota of a cgroup in processors, rounded up; 0 when there is none. procCgroup is the
// text of /proc/self/cgroup, mountInfo that of /proc/self/mountinfo, and readFile answers the
// contents of a file (empty when it cannot be read). Both cgroup versions are understood: v2
// "cpu.max" ("max 100000", "150000 100000") and v1 "cpu.cfs_quota_us" / "cpu.cfs_period_us";
// the quota of every ancestor up to the mount's root counts, the smallest wins.
int cgroupCpuQuota(const QByteArray& procCgroup, const QByteArray& mountInfo,
                   const std::function<QByteArray(const QString&)>& readFile);
