vornread counter.vorn
vornread waits.vorn
lmc
