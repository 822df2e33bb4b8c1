"""What bench/run is made of.

common       the site's account, the documents' sizes, log() and fail()
processes    running a program to its end: wall, CPU and memory of its whole tree
site         nubo-sim for the bench, the relay that notes when requests pass, nginx in
             front of it over TLS (HTTP/2 or HTTP/1.1) and the test CA the program trusts
figures      medians, the table of figures and the targets missed
bench        the build, the set-up, one send and curl's floor, the whole run, results.md
sends        sections 1, 6 and 8: whole sends of each size, on plain and real-life pages
breakdown    section 2: where a send's time goes
many         section 7: ten recipients in one program
findelement  sections 3, 4 and 5: the programs of bench/findelement
history      section 9: the history window on 100,000 runs
"""
