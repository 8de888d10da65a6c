# lambda of fcc Al summed over the 4 x 4 x 4 q-mesh from the output of
# run_qe_lambda_q4.sh's ph.x run: lambda = sum_q w_q sum_nu lambda_qnu / 64,
# width by width, w_q the number of points in the star of each irreducible
# point (the eight points of the mesh, matched by their coordinates; at
# Gamma the acoustic modes carry no coupling), with the DOS of each width.
import re, sys

STARS = {(0.0, 0.0, 0.0): 1, (-0.25, 0.25, -0.25): 8, (0.5, -0.5, 0.5): 4, (0.0, 0.5, 0.0): 6,
         (0.75, -0.25, 0.75): 24, (0.5, 0.0, 0.5): 12, (0.0, -1.0, 0.0): 3, (-0.5, -1.0, 0.0): 6}
text = open(sys.argv[1] if len(sys.argv) > 1 else "ph.out").read()
total, dos, seen = {}, {}, []
# Each point's electron-phonon block follows its "Calculation of q" line.
for part in re.split(r"Calculation of q\s*=", text)[1:]:
    q = tuple(round(float(x), 4) for x in part.split()[:3])
    if q not in STARS or "Gaussian Broadening:" not in part:
        continue
    seen.append(q)
    for block in part.split("Gaussian Broadening:")[1:]:
        width = float(block.split()[0])
        dos[width] = float(re.search(r"DOS =\s*([0-9.]+)", block).group(1))
        lam = [float(x) for x in re.findall(r"lambda\(\s*\d+\)=\s*([-0-9.]+)", block)]
        if q == (0.0, 0.0, 0.0):
            lam = [0.0 for _ in lam]
        total[width] = total.get(width, 0.0) + STARS[q] * sum(lam) / 64.0
if sorted(seen) != sorted(set(seen)) or len(set(seen)) != len(STARS):
    sys.exit("lambda_q4: the output holds the points %s, not the mesh's eight" % seen)
print("%8s %10s %10s" % ("width", "N_s", "lambda"))
for width in sorted(total):
    print("%8.3f %10.4f %10.4f" % (width, dos[width], total[width]))
