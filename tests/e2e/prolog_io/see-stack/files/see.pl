% The output-file stack: eleven files open at once, the twelfth refused, seen returning to the
% file saved below, and seen_all closing the rest.
?- see(f01), fdispf1('one\n'), see(f02), fdispf1('two\n'), see(f03), see(f04), see(f05).
?- see(f06), see(f07), see(f08), see(f09), see(f10), see(f11), fdispf2('%s\n', eleven).
?- see(f12).
?- fdispf2('still %s\n', eleven).
?- seen, fdispf1('ten\n'), seen, seen, seen, seen, seen, seen, seen, seen.
?- fdispf1('two again\n'), fdisplay(g(x, [1])), seen.
?- fdispf1('one again\n').
?- seen_all.
?- seen.
?- fdisplay(nothing).
?- see('no/such/dir/f').
?- see('tab\tname'), seen.
?- catf(f02).
?- nl, catf(nofile).
?- file_compare(f11, f11, N), display(N), nl.
?- file_compare(f01, f02, N), display(N), nl.
?- file_compare(f10, f11, N), display(N), nl.
?- file_compare(f02, nofile, N), display(N), nl.
?- see(f02), fdispf1('written anew\n'), seen_all.
