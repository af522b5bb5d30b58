// `vaskor sign` and `vaskor keygen`: the update signatures the client checks when update.publicKey is set.
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/Commands.h"
#include "engine/io/Ed25519.h"
#include "engine/io/Files.h"

namespace vaskor_app {

// Signs an archive or makes a key pair; each failure becomes a line on stderr and exit status 1.
// The signature covers the archive's bytes as read into memory and lands beside it under the same
// name plus ".sig".
int RunSign(const std::string& keyPem, const std::string& archive) {
    std::string bytes, error, signature;
    // The chain stops at the first failing step, so error holds that step's reason and nothing is
    // written without a signature.
    if (!engine::Files::ReadAll(archive, bytes, error) || !engine::Ed25519::Sign(keyPem, bytes, signature, &error) ||
        !engine::Files::WriteAtomic(archive + ".sig", signature, error)) {
        std::fprintf(stderr, "vaskor sign: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %s.sig\n", archive.c_str());
    return 0;
}

int RunKeygen(const std::string& name) {
    std::string pem, error;
    engine::Ed25519::PublicKey publicKey;
    if (!engine::Ed25519::Generate(pem, publicKey, &error)) {
        std::fprintf(stderr, "vaskor keygen: %s\n", error.c_str());
        return 1;
    }
    const std::string path = name + ".pem";
    // Readable by its owner only, and never over an existing key: losing one locks out its clients.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "vaskor keygen: cannot create %s: %s\n", path.c_str(),
                     engine::Files::ErrnoText(errno).c_str());
        return 1;
    }
    bool ok = ::write(fd, pem.data(), pem.size()) == static_cast<ssize_t>(pem.size());
    // The call stands before "&& ok" so that it runs even after a failed write; otherwise close
    // could be skipped and leak the descriptor.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    // A partial key file must go, or O_EXCL would refuse the next run with this name.
    if (!ok) {
        std::fprintf(stderr, "vaskor keygen: cannot write %s\n", path.c_str());
        ::unlink(path.c_str());
        return 1;
    }
    std::printf("wrote %s (keep it secret); the client setting:\nupdate.publicKey=%s\n", path.c_str(),
                engine::Ed25519::EncodePublicKey(publicKey).c_str());
    return 0;
}

} // namespace vaskor_app
