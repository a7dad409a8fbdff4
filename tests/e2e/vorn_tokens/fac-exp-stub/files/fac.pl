eq(X, X).
% The top-level program now builds designs in the design model: a record of the wrong shape
% is refused before it reaches the model: its goal fails and the run goes on.
:- disp_sc.
:- eq(T, [0, foo]), trn_fac_exp(T, R), display(R), nl.
:- trn_fac_exp(x, R), display(done(R)), nl.
