#!/bin/sh
# Installs every Debian package that building, testing and the demo need.
# Quiet and quick when everything is there already.
set -eu

packages="g++ clang libclang-rt-14-dev cmake ninja-build make pkg-config zlib1g-dev libgtest-dev libgmock-dev
dosfstools mtools ntfs-3g zip unzip p7zip-full imagemagick libimage-exiftool-perl
ffmpeg sox gcab qpdf libqpdf-dev poppler-utils msitools ghostscript bc time python3 e2fsprogs exfatprogs libtsk-dev
qt6-base-dev xvfb xauth fonts-wqy-zenhei fonts-liberation img2pdf libjpeg-turbo-progs
mupdf-tools libnss3-tools libxml2-utils fdisk ewf-tools qemu-utils libssl-dev openssl ccache python3-reportlab
dpkg-dev desktop-file-utils man-db bash-completion"
# Callers may name further packages, e.g. the peer carvers that bench/ compares with.
packages="$packages $*"

missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
    || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing:$missing"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
