#!/usr/bin/python3
"""Runs the ExecStart command of a systemd service unit under the unit's own restrictions, as
far as they can be had without systemd as PID 1 (machines, containers and CI runners where
systemd cannot start units). The package test runs dornick this way, so that a sandbox setting
that would break the real run fails there and not on the admin's machine.

Usage: unit-sandbox.py UNIT_FILE [INSTANCE] [-- EXTRA_ARGUMENT...]
       unit-sandbox.py UNIT_FILE [INSTANCE] --exec -- COMMAND...
The second form runs COMMAND in place of ExecStart, in the same sandbox: what a run could see
and do there (read another instance's settings, write its own).
Needs root, bubblewrap, setpriv (util-linux), systemd-analyze and python3-seccomp.

What is reproduced, read from the unit's [Service] section and the admin's drop-ins for it
(/etc/systemd/system/UNIT.d/*.conf, for an instance the template's and its own):
  User=, Group=, an empty CapabilityBoundingSet= and AmbientCapabilities=, NoNewPrivileges=,
  UMask=, LimitCORE=                               setpriv, the umask and the limit of the run
  ProtectSystem=strict, ProtectHome=, PrivateTmp=, PrivateDevices=, ProtectProc=,
  LogsDirectory= (made, owned by the user, bound writable), TemporaryFileSystem=,
  BindPaths=, BindReadOnlyPaths= (a leading "-": skipped when missing), PrivateUsers=,
  PrivateIPC=, ProtectHostname=                    bubblewrap's mounts and namespaces
  SystemCallFilter= (sets expanded by systemd-analyze itself), SystemCallErrorNumber=,
  SystemCallArchitectures=native (the filters made here hold the native calls alone),
  RestrictAddressFamilies=, MemoryDenyWriteExecute=,
  RestrictNamespaces=yes                           seccomp filters, stacked as systemd does
  LoadCredential=ID:PATH                           PATH read as root, the copy the user's alone
                                                   in /run/credentials/UNIT/ID, read-only
Not reproduced: the cgroup, kernel-tunable and clock protections, LockPersonality=, KeyringMode=
and RemoveIPC=, which take away what dornick never uses, and the network (shared, as in the
unit). The exit status is the command's.
"""
import errno
import functools
import os
import pwd
import grp
import resource
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile

import seccomp


DROP_IN_ROOT = "/etc/systemd/system"


def unit_name(path, instance):
    """dornick@.service with the instance second: dornick@second.service."""
    name = os.path.basename(path)
    return name.replace("@.", f"@{instance}.", 1) if instance else name


def drop_ins(path, instance):
    """The admin's drop-ins, as systemd orders them: by file name, the instance's own in place
    of the template's of the same name."""
    folders = [os.path.basename(path)] + ([unit_name(path, instance)] if instance else [])
    chosen = {}
    for folder in folders:
        directory = os.path.join(DROP_IN_ROOT, folder + ".d")
        if os.path.isdir(directory):
            for name in os.listdir(directory):
                if name.endswith(".conf"):
                    chosen[name] = os.path.join(directory, name)
    return [chosen[name] for name in sorted(chosen)]


def service_settings(path, instance):
    """Key -> list of values of the [Service] section, the drop-ins' after the unit's; an empty
    assignment resets a key."""
    settings = {}
    for file in [path] + drop_ins(path, instance):
        section = None
        with open(file, encoding="utf-8") as unit:
            for raw in unit:
                line = raw.strip()
                if not line or line[0] in "#;":
                    continue
                if line.startswith("["):
                    section = line
                    continue
                if section != "[Service]":
                    continue
                key, _, value = line.partition("=")
                key, value = key.strip(), value.strip().replace("%i", instance)
                if value:
                    settings.setdefault(key, []).append(value)
                else:
                    settings[key] = []
    return settings


def credentials(settings, uid, gid):
    """A folder of the LoadCredential= files, read here as root, the service user's alone;
    None without any."""
    entries = [w for v in settings.get("LoadCredential", []) for w in v.split()]
    if not entries:
        return None
    folder = tempfile.mkdtemp(prefix="credentials.")
    for entry in entries:
        name, _, source = entry.partition(":")
        with open(source, "rb") as given:
            content = given.read()
        target = os.path.join(folder, name)
        with open(os.open(target, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o400), "wb") as copy:
            copy.write(content)
        os.chown(target, uid, gid)
    os.chown(folder, uid, gid)
    os.chmod(folder, 0o500)
    return folder


def yes(settings, key):
    return settings.get(key, ["no"])[-1] in ("yes", "true", "1", "on", "strict", "invisible")


@functools.cache
def syscall_set(name):
    """The system calls of a name or an @set, as this machine's systemd defines the set."""
    if not name.startswith("@"):
        return frozenset({name})
    listing = subprocess.run(["systemd-analyze", "syscall-filter", name], check=True,
                             capture_output=True, text=True).stdout.splitlines()[1:]
    calls = set()
    for item in (line.strip() for line in listing):
        if item and not item.startswith("#"):
            calls |= syscall_set(item)
    return frozenset(calls)


def add_rule(bpf, action, call, *args):
    try:
        bpf.add_rule(action, call, *args)
    except (RuntimeError, ValueError):
        pass  # a call this architecture does not have


def error_action(settings):
    name = settings.get("SystemCallErrorNumber", [None])[-1]
    return seccomp.ERRNO(getattr(errno, name)) if name else seccomp.KILL_PROCESS


def syscall_filter(settings):
    """Allow list and deny entries as systemd reads them: the first entry decides the kind."""
    entries = [word for value in settings.get("SystemCallFilter", []) for word in value.split()]
    if not entries:
        return None
    allow = not entries[0].startswith("~")
    calls, values = set(), settings["SystemCallFilter"]
    for value in values:
        words = value.split()
        deny = words[0].startswith("~")
        words[0] = words[0].lstrip("~")
        names = set().union(*(syscall_set(w) for w in words))
        if allow:
            calls = calls - names if deny else calls | names
        else:
            calls |= names
    if allow:
        bpf = seccomp.SyscallFilter(error_action(settings))
        # What the manager itself runs between the filter and the program.
        for call in calls | {"execve", "exit", "exit_group", "rt_sigreturn"}:
            add_rule(bpf, seccomp.ALLOW, call)
    else:
        bpf = seccomp.SyscallFilter(seccomp.ALLOW)
        for call in calls:
            add_rule(bpf, error_action(settings), call)
    return bpf


def family_filter(settings):
    families = {getattr(socket, f) for v in settings.get("RestrictAddressFamilies", [])
                for f in v.split()}
    if not families:
        return None
    bpf = seccomp.SyscallFilter(seccomp.ALLOW)
    refuse = seccomp.ERRNO(errno.EAFNOSUPPORT)
    highest = 64
    for family in set(range(highest)) - families:
        add_rule(bpf, refuse, "socket", seccomp.Arg(0, seccomp.EQ, family))
    add_rule(bpf, refuse, "socket", seccomp.Arg(0, seccomp.GE, highest))
    return bpf


def write_execute_filter():
    bpf = seccomp.SyscallFilter(seccomp.ALLOW)
    refuse = seccomp.ERRNO(errno.EPERM)
    prot_write, prot_exec, shm_exec = 0x2, 0x4, 0o100000
    both = prot_write | prot_exec
    add_rule(bpf, refuse, "mmap", seccomp.Arg(2, seccomp.MASKED_EQ, both, both))
    for call in ("mprotect", "pkey_mprotect"):
        add_rule(bpf, refuse, call, seccomp.Arg(2, seccomp.MASKED_EQ, prot_exec, prot_exec))
    add_rule(bpf, refuse, "shmat", seccomp.Arg(2, seccomp.MASKED_EQ, shm_exec, shm_exec))
    return bpf


def namespace_filter():
    bpf = seccomp.SyscallFilter(seccomp.ALLOW)
    refuse = seccomp.ERRNO(errno.EPERM)
    for flag in (0x00020000, 0x02000000, 0x04000000, 0x08000000, 0x10000000, 0x20000000,
                 0x40000000, 0x00000080):  # CLONE_NEWNS ... CLONE_NEWNET, CLONE_NEWTIME
        add_rule(bpf, refuse, "clone", seccomp.Arg(0, seccomp.MASKED_EQ, flag, flag))
    for call in ("unshare", "setns"):
        add_rule(bpf, refuse, call)
    # So that the C library falls back to clone, whose flags a filter can see.
    add_rule(bpf, seccomp.ERRNO(errno.ENOSYS), "clone3")
    return bpf


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    extra = argv[argv.index("--") + 1:] if "--" in argv else []
    positional = argv[1:argv.index("--")] if "--" in argv else argv[1:]
    replace = "--exec" in positional
    positional = [p for p in positional if p != "--exec"]
    unit_path, instance = positional[0], (positional[1] if len(positional) > 1 else "")
    s = service_settings(unit_path, instance)
    command = extra if replace else shlex.split(s["ExecStart"][-1]) + extra
    user = s.get("User", ["root"])[-1]
    group = s.get("Group", [grp.getgrgid(pwd.getpwnam(user).pw_gid).gr_name])[-1]
    uid, gid = pwd.getpwnam(user).pw_uid, grp.getgrnam(group).gr_gid

    # bubblewrap run by the user itself makes a user namespace (PrivateUsers=); /proc can be
    # mounted anew only in a process namespace of its own, which hides the other processes as
    # ProtectProc= does.
    bwrap = ["bwrap", "--die-with-parent", "--unshare-user", "--uid", str(uid), "--gid",
             str(gid), "--unshare-pid"]
    setting = s.get("ProtectSystem", ["no"])[-1]
    if setting != "strict":
        sys.exit(f"unit-sandbox: ProtectSystem={setting}: only strict is reproduced")
    bwrap += ["--ro-bind", "/", "/"]
    # Mounts beneath the root in the order systemd makes them: a folder before what lies in
    # it, so that a file bound into a TemporaryFileSystem= is seen on top of it.
    mounts, read_only = [], []
    if yes(s, "ProtectHome"):
        mounts += [(p, ["--tmpfs", p]) for p in ("/home", "/root", "/run/user")]
    if yes(s, "PrivateTmp"):
        mounts += [(p, ["--tmpfs", p]) for p in ("/tmp", "/var/tmp")]
    if yes(s, "PrivateDevices"):
        mounts.append(("/dev", ["--dev", "/dev"]))
    if yes(s, "ProtectProc") or s.get("ProcSubset"):
        mounts.append(("/proc", ["--proc", "/proc"]))
    for entry in (w for v in s.get("TemporaryFileSystem", []) for w in v.split()):
        path, _, options = entry.partition(":")
        mounts.append((path, ["--tmpfs", path]))
        if "ro" in options.split(","):
            read_only.append(path)  # once the mount points in it are made
    for key, kind in (("BindPaths", "--bind"), ("BindReadOnlyPaths", "--ro-bind")):
        for entry in (w for v in s.get(key, []) for w in v.split()):
            optional = entry.startswith("-")
            source, _, target = entry.lstrip("-").partition(":")
            mounts.append((target or source, [kind + ("-try" if optional else ""), source,
                                              target or source]))
    secrets = credentials(s, uid, gid)
    if secrets:
        # The run sees its own credentials alone, as under systemd, which makes the folder.
        os.makedirs("/run/credentials", mode=0o755, exist_ok=True)
        target = os.path.join("/run/credentials", unit_name(unit_path, instance))
        mounts.append(("/run/credentials", ["--tmpfs", "/run/credentials"]))
        mounts.append((target, ["--ro-bind", secrets, target]))
        read_only.append("/run/credentials")
        os.environ["CREDENTIALS_DIRECTORY"] = target
    mode = int(s.get("LogsDirectoryMode", ["0755"])[-1], 8)
    for name in (w for v in s.get("LogsDirectory", []) for w in v.split()):
        folder = os.path.join("/var/log", name)
        os.makedirs(folder, exist_ok=True)
        os.chown(folder, uid, gid)
        os.chmod(folder, mode)
        mounts.append((folder, ["--bind", folder, folder]))
    for _, arguments in sorted(mounts, key=lambda m: m[0].rstrip("/").count("/")):
        bwrap += arguments
    for path in read_only:
        bwrap += ["--remount-ro", path]
    if yes(s, "PrivateIPC"):
        bwrap += ["--unshare-ipc"]
    if yes(s, "ProtectHostname"):
        bwrap += ["--unshare-uts"]

    filters = [f for f in (syscall_filter(s), family_filter(s)) if f]
    if yes(s, "MemoryDenyWriteExecute"):
        filters.append(write_execute_filter())
    if yes(s, "RestrictNamespaces"):
        filters.append(namespace_filter())
    files = []
    for bpf in filters:
        f = tempfile.TemporaryFile()
        bpf.export_bpf(f)
        f.seek(0)
        os.set_inheritable(f.fileno(), True)
        files.append(f)
        bwrap += ["--add-seccomp-fd", str(f.fileno())]

    setpriv = ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups"]
    if s.get("CapabilityBoundingSet") == []:
        setpriv += ["--bounding-set=-all", "--inh-caps=-all"]
    if s.get("AmbientCapabilities") in ([], None):
        setpriv += ["--ambient-caps=-all"]
    if yes(s, "NoNewPrivileges"):
        setpriv += ["--no-new-privs"]
    umask = s.get("UMask", ["0022"])[-1]
    os.umask(int(umask, 8))
    if s.get("LimitCORE"):
        core = s["LimitCORE"][-1]
        limit = resource.RLIM_INFINITY if core == "infinity" else int(core)
        resource.setrlimit(resource.RLIMIT_CORE, (limit, limit))
    try:
        run = subprocess.run(setpriv + ["--"] + bwrap + ["--"] + command,
                             pass_fds=[f.fileno() for f in files])
    finally:
        if secrets:
            shutil.rmtree(secrets)
    return run.returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv))
