% model: m
% The clause database as memset lines for a simulated memory: every clause word into
% aim.mem.pat, and the first clause of each index slot into aim.memi.pat.
names('before.img', 'after.img').
q(a).
q(b).
p(X, f(Y)) :- q(X), z(Y).
z(1).
?- image_save('before.img').
?- dump_for_aim.
?- image_save('after.img').
