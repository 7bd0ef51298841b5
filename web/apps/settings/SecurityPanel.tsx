export default function SecurityPanel() {
  return (
    <section>
      <h2>Security</h2>
    </section>
  );
}
