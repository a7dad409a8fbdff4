module nested(input clk, input s, input t, input [1:0] op, input [3:0] a,
              output [3:0] o, output [3:0] p, output [3:0] q,
              output [3:0] obs_r1, output [3:0] obs_r2, output [3:0] obs_r3);
  reg [3:0] r1 = 0, r2 = 0, r3 = 0;
  // Clauses of an any that hold together all run; the later write wins.
  always @(posedge clk) begin
    if (s == 0) r1 <= r1 + 1;
    else begin
      if (op[1]) r1 <= r1 - 1;
      else if (op == 1) r1 <= 0;
      else if (op == 0) r1 <= a;
    end
    if (t) begin
      if (op == 2) r2 <= a;
      else if (op == 3) r2 <= r2 + a;
      else r2 <= 5;
    end else r2 <= 0;
    if (op == 2) r3 <= r3 ^ a;
    else if (op[0]) begin
      if (s) r3 <= a; else if (t) r3 <= r3 + 1;
    end
  end
  assign o = r1; assign p = r2; assign q = r3;
  assign obs_r1 = r1; assign obs_r2 = r2; assign obs_r3 = r3;
endmodule
