# Runs the staged engine on the fcc copper example as the band workbench
# does: the self-consistent run, then the density-of-states, fat-band and
# Fermi-surface tasks on the converged density, and the atomic-data and
# group steps.  The result files stay in OUTPUT for the views' tests.
#   cmake -DZIVAZO=... -DATOMIC=... -DEXAMPLE=examples/cu -DOUTPUT=... -P cu_results.cmake
file(REMOVE_RECURSE "${OUTPUT}")
file(MAKE_DIRECTORY "${OUTPUT}")
file(COPY "${EXAMPLE}/cu.ini" "${EXAMPLE}/cu.str" "${EXAMPLE}/cu.ctr" DESTINATION "${OUTPUT}")

function(run_engine control)
  if(ARGC GREATER 1)
    set(folder "${ARGV1}")
  else()
    set(folder "${OUTPUT}")
  endif()
  # The time limit guards against a hung engine only: a loaded machine
  # (several builds and test suites at once) takes far longer than an idle one.
  execute_process(
    COMMAND "${ZIVAZO}" "${folder}|${folder}/|${ATOMIC}/|${control}|cu.log|cu.abr"
    WORKING_DIRECTORY "${folder}"
    RESULT_VARIABLE result OUTPUT_FILE "${folder}/${control}.out" ERROR_VARIABLE err TIMEOUT 120)
  if(NOT result EQUAL 0)
    file(READ "${folder}/${control}.out" listing)
    message(FATAL_ERROR "zivazo ${control} ended with ${result}:\n${listing}\n${err}")
  endif()
endfunction()

run_engine(cu.ctr)
file(COPY_FILE "${OUTPUT}/cu.scf" "${OUTPUT}/cu.scs")

# The density-of-states task from -0.3 to 1.0 Ry on the run's own k-mesh,
# with the orbital parts.
function(write_dos_task folder energies)
  file(WRITE "${folder}/cu.dos" "<FILE=DOSFILE,INPUT=MODERN>
<section=ctrl>
nenrdos = ${energies}
emindos = -0.3
emaxdos = 1.0
k-grid = gbas
fatdata = true
")
endfunction()
write_dos_task("${OUTPUT}" 400)
# The band structure along G-X-W-L-G-K (units of 2 pi / a).
file(WRITE "${OUTPUT}/cu.fat" "<FILE=FATFILE,INPUT=MODERN>
<section=ctrl>
k-grid = dirs
nDivDir = 20
fatdata = true
<SECTION=DIRS>
5
 G-X
0,0,0  ,  0,1,0
 X-W
0,1,0  ,  1/2,1,0
 W-L
1/2,1,0  ,  1/2,1/2,1/2
 L-G
1/2,1/2,1/2  ,  0,0,0
 G-K
0,0,0  ,  3/4,3/4,0
")
# The drawing cube from -1 to 1 along every axis (units of 2 pi / a), so
# that it holds the whole Fermi surface with its necks towards L.
file(WRITE "${OUTPUT}/cu.frs" "<FILE=FRSFILE,INPUT=MODERN>
<section=ctrl>
ndiv(:) = 24 24 24
vecdata = evel
winbot = 0.05
wintop = 0.05
<section=cube>
2.0, 0.0, 0.0
0.0, 2.0, 0.0
0.0, 0.0, 2.0
1.0, 1.0, 1.0
")
# The optics of the example, on a coarser mesh: 100 frequencies up to 1 Ry.
file(READ "${EXAMPLE}/cu.opt" optics)
string(REPLACE "ndiv(:) = 16 16 16" "ndiv(:) = 8 8 8" optics "${optics}")
string(REPLACE "nomgopt = 200" "nomgopt = 100" optics "${optics}")
file(WRITE "${OUTPUT}/cu.opt" "${optics}")
foreach(task dos fat frs opt)
  file(WRITE "${OUTPUT}/${task}.ctr" "cu\nini+str+scs\n${task}\n")
  run_engine(${task}.ctr)
endforeach()
file(WRITE "${OUTPUT}/setup.ctr" "cu\nini+scs+str\natm+grp\n")
run_engine(setup.ctr)
# Copper with spin-orbit coupling (two spins in one spinor calculation) on a
# coarse mesh: the density of states in the spinor harmonics and a density
# file with a magnetisation vector.
set(spinor "${OUTPUT}/spin-orbit")
file(MAKE_DIRECTORY "${spinor}")
file(READ "${EXAMPLE}/cu.ini" ini)
string(REPLACE "nspin = 1" "nspin = 2" ini "${ini}")
string(REPLACE "norbs = 1" "norbs = 2" ini "${ini}")
string(REPLACE "lmaxt = 6" "lmaxt = 6\nsplit = 0" ini "${ini}")
string(REPLACE "ndiv(:) = 16 16 16" "ndiv(:) = 8 8 8" ini "${ini}")
file(WRITE "${spinor}/cu.ini" "${ini}")
file(COPY "${EXAMPLE}/cu.str" "${EXAMPLE}/cu.ctr" DESTINATION "${spinor}")
run_engine(cu.ctr "${spinor}")
file(COPY_FILE "${spinor}/cu.scf" "${spinor}/cu.scs")
file(COPY "${OUTPUT}/dos.ctr" DESTINATION "${spinor}")
write_dos_task("${spinor}" 300)
run_engine(dos.ctr "${spinor}")

# The Fermi-surface task as the dialog writes it with every field empty:
# the default cube from -0.5 to 0.5 (units of 2 pi / a), which for copper
# lies inside the Fermi surface.
set(default_cube "${OUTPUT}/default-cube")
file(MAKE_DIRECTORY "${default_cube}")
file(COPY "${EXAMPLE}/cu.ini" "${EXAMPLE}/cu.str" "${OUTPUT}/cu.scs" "${OUTPUT}/frs.ctr" DESTINATION "${default_cube}")
string(REPEAT "*" 59 stars)
file(WRITE "${default_cube}/cu.frs" "<FILE=FRSFILE,INPUT=MODERN,TRACE=TRUE>
${stars}
<SECTION=CTRL>
 nDiv(:) = 10,10,10
<SECTION=CUBE>
1.0, 0.0, 0.0
0.0, 1.0, 0.0
0.0, 0.0, 1.0
0.5,  0.5,  0.5
")
run_engine(frs.ctr "${default_cube}")

foreach(file cu.scf cu.pot cu.dos cu.fat cu.frs cu.opt cu.atm cu.grp spin-orbit/cu.dos spin-orbit/cu.scf default-cube/cu.frs)
  if(NOT EXISTS "${OUTPUT}/${file}")
    message(FATAL_ERROR "the runs left no ${file}")
  endif()
endforeach()
message(STATUS "copper results in ${OUTPUT}")
