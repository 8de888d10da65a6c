#!/bin/sh
# Transferability of an Al pseudopotential by ld1.x: the all-electron
# (scalar relativistic, LDA Perdew-Zunger) and pseudo-atom excitation
# energies from 3s2 3p1 to 3s1 3p2, 3s2 3p0, 3s1 3p1 and 3s2 3p0.5 (Ry), and
# their difference ("Delta E").
# Usage: test_ld1.sh UPF-FILE [WORKDIR]   (the file is copied to WORKDIR)
set -e
upf=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=${2:-$(mktemp -d)}
mkdir -p "$work" && cd "$work"
cp "$upf" .
cat > test.in <<EOI
 &input
    title='Al', prefix='test', zed=13.0, rel=1,
    config='[Ne] 3s2 3p1', iswitch=2, dft='PZ',
 /
 &test
    file_pseudo='$(basename "$upf")',
    nconf=5,
 /
2
3S  1  0  2.00  0.00  2.00  2.00  1
3P  2  1  1.00  0.00  2.00  2.00  1
2
3S  1  0  1.00  0.00  2.00  2.00  1
3P  2  1  2.00  0.00  2.00  2.00  1
2
3S  1  0  2.00  0.00  2.00  2.00  1
3P  2  1  0.00  0.00  2.00  2.00  1
2
3S  1  0  1.00  0.00  2.00  2.00  1
3P  2  1  1.00  0.00  2.00  2.00  1
2
3S  1  0  2.00  0.00  2.00  2.00  1
3P  2  1  0.50  0.00  2.00  2.00  1
EOI
ld1.x < test.in > test.out
grep -E 'dEtot_(ae|ps)' test.out
