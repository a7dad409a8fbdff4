abort 300
vornread counter.vorn
vornread waits.vorn
lmc
