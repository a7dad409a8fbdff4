module sums(input clk, input [2:0] op, input [3:0] b, input [3:0] c, output [3:0] o,
            output [3:0] p, output [3:0] obs_r, output [3:0] obs_q);
  reg [3:0] r = 0, q = 0;
  always @(posedge clk)
    case (op)
      1: r <= r + b;
      2: r <= r - b;
      3: r <= r + c;
      4: r <= r - c;
      5: begin q <= q + b; r <= b; end
      6: begin r <= c + b; q <= q - c; end
      default: r <= r & c;
    endcase
  assign o = r; assign p = q;
  assign obs_r = r; assign obs_q = q;
endmodule
